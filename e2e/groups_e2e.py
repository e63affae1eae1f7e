"""End-to-end tests of the groups pane in the real window: real pointer drags into groups, a
value, and the group run written into the ticked files on disk; the pane and the presets popover
in every look.

Run with e2e/run or on its own:
    python3 e2e/groups_e2e.py --build build/release [-k Name]
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages import groups  # noqa: E402
from support.pages.app import EVERY_LOOK  # noqa: E402
from support.pages.properties import row  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class Groups(KorvelWindow):
    """A window of every test's own, listing three real clips (titled "Một", "Hai", "Ba", each
    with the comment "cũ") of a folder of its own."""

    name = "groups"
    window_per_test = True

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Nhom 2024")
        os.makedirs(cls.folder)
        cls.clips = [os.path.join(cls.folder, name) for name in ("a.mp4", "b.mp4", "c.mp4")]
        for clip, title in zip(cls.clips, ("Một", "Hai", "Ba")):
            files.make_clip(clip, title, comment="cũ")

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=3)

    def group_title_and_comments(self):
        """Title dragged onto the new-group button, Comments into the group it made."""
        self.groups.drag(row("title"), groups.NEW_TARGET)
        self.page.wait_for_text(groups.CREATED.format(label="Title"))
        self.groups.drag(row("comments"), "[data-group-id]")

    def test_drag_title_and_comments_into_a_group_and_apply_to_two_of_three_files(self):
        s, pane = self.session, self.groups
        self.group_title_and_comments()
        self.assertEqual(pane.cards(), [["Nhóm mới", ["Title", "Comments"]]])
        self.assertFalse(self.properties.has("title", "comments"))

        s.call("POST", f"/element/{pane.first_value_field()}/value", {"text": "Chuyến đi Đà Lạt"})
        self.file_list.tick("b.mp4")
        pane.wait_apply_enabled(2)
        pane.press_apply(2)
        self.save.wait_open()
        self.save.confirm(groups.APPLY["vi"].format(n=2))
        self.save.wait_wrote(2, 2)

        for clip in (self.clips[0], self.clips[2]):
            self.assertEqual(files.read_back_tags(clip), {
                "exiftool": ("Chuyến đi Đà Lạt", "Chuyến đi Đà Lạt"),
                "mutagen": (["Chuyến đi Đà Lạt"], ["Chuyến đi Đà Lạt"])}, clip)
        self.assertEqual(files.read_back_tags(self.clips[1]),
                         {"exiftool": ("Hai", "cũ"), "mutagen": (["Hai"], ["cũ"])})
        # The list holds the files as written, with the ticks as they were.
        self.assertEqual(self.file_list.checkboxes(), [True, False, True])
        # The save's results stay up until closed.
        self.save.close()

    def test_groups_pane_and_presets_popover_in_every_look(self):
        page, pane = self.page, self.groups
        self.group_title_and_comments()
        pane.new_group()
        pane.drag(row("rating"), "[data-group-id]:last-child")
        pane.set_stars(groups.name_of_new(2), 4)
        for theme, locale in EVERY_LOOK:
            page.set_look(theme, locale)
            page.rest_pointer()
            body = page.body_text()
            self.assertIn("Nhóm mới 2", body)  # named when it was made, in Vietnamese
            self.assertIn(groups.NEW_GROUP[locale], body)
            self.assertIn(groups.COUNT[locale].format(n=2), body)
            self.assertEqual(re.findall(groups.RAW_GROUP_TEXT, body), [], f"{theme}/{locale}")
            self.session.screenshot(f"e2e-groups-pane-{theme}-{locale}.png")
            pane.open_presets()
            if theme == "dark" and locale == "en":
                pane.save_as_preset()
                page.wait_for_text(groups.PRESET_SAVED.format(name="Template 1"))
            page.wait_for_text("Template 1")
            self.session.screenshot(f"e2e-presets-popover-{theme}-{locale}.png")
            page.escape()
            time.sleep(0.3)
            if page.dialog_open():
                page.escape()
            page.wait_no_dialog()
        stored = pane.stored_presets()
        self.assertEqual(list(stored["state"]), ["presets"])
        self.assertEqual([p["name"] for p in stored["state"]["presets"]], ["Template 1"])


if __name__ == "__main__":
    run.main(module=__name__)
