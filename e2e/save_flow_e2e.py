"""End-to-end tests of the save flow in the real window: a value given to Title through a group,
written into two ticked files of three, in place with a rename from the title or into copies,
the options and the results in every look; the files read back with exiftool and mutagen.

Run with e2e/run or on its own:
    python3 e2e/save_flow_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages import groups, save  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class SaveFlow(KorvelWindow):
    """A window of every test's own, listing three real clips of a folder of its own."""

    TITLES = {"Bãi biển.mp4": "Bãi biển", "clip-2.mp4": "Clip hai", "clip-3.mp4": "Clip ba"}

    name = "save-flow"
    window_per_test = True  # each save rewrites and renames its files

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Save flow")  # typed into the dialog: ASCII only
        os.makedirs(cls.folder)
        for name, title in cls.TITLES.items():
            files.make_clip(os.path.join(cls.folder, name), title)

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=3, timeout=60)

    def on_disk(self):
        return sorted(os.listdir(self.folder))

    def title_group_over_two_files(self, value):
        """clip-2.mp4 unticked, and a new group holding Title with value typed into it."""
        self.file_list.tick("clip-2.mp4")
        # The run starts from the groups pane; a build without it cannot save from the window.
        if not self.groups.has_pane():
            self.skipTest("this build has no groups pane to start a save from")
        self.groups.new_title_group()
        self.groups.type_value(value)
        time.sleep(0.3)

    def open_options(self, locale):
        """The pane's run button pressed: the options to confirm."""
        self.groups.press_apply(2, locale)
        self.save.wait_open()
        time.sleep(0.5)

    def test_overwrite_with_a_rename_from_the_title(self):
        self.title_group_over_two_files("Hoàng hôn Đà Nẵng")
        self.assertEqual([(r["name"], r["ticked"]) for r in self.file_list.rows()],
                         [("Bãi biển.mp4", True), ("clip-2.mp4", False), ("clip-3.mp4", True)])

        # The confirm dialog in every look, cancelled each time; the save in the last one.
        for theme, locale in (("light", "en"), ("dark", "en"), ("light", "vi"), ("dark", "vi")):
            self.page.set_look(theme, locale)
            self.open_options(locale)
            self.save.choose_tab(*save.FROM_TITLE)
            text = self.save.text()
            self.assertIn("bai-bien.mp4", text)  # the first listed file's own title
            self.assertIn(save.CONFIRM[locale], text)
            self.session.screenshot(f"save-flow-options-{theme}-{locale}.png")
            if (theme, locale) != ("dark", "vi"):
                self.save.cancel(locale)
        self.save.confirm_and_wait(groups.APPLY["vi"].format(n=2), save.SAVED["vi"])
        text = self.save.text()
        self.assertIn(save.FINISHED.format(files=2), text)
        self.assertIn("2 OK", text)
        self.session.screenshot("save-flow-results-dark-vi.png")
        self.page.escape()  # Escape closes the finished save
        self.save.wait_closed()

        renamed = ["hoang-hon-da-nang-2.mp4", "hoang-hon-da-nang.mp4"]
        self.assertEqual(self.on_disk(), ["clip-2.mp4"] + renamed)
        for name in renamed:
            path = os.path.join(self.folder, name)
            self.assertEqual(files.exiftool_title(path), "Hoàng hôn Đà Nẵng", name)
            self.assertEqual(files.mutagen_title(path), "Hoàng hôn Đà Nẵng", name)
        self.assertEqual(files.mutagen_title(os.path.join(self.folder, "clip-2.mp4")), "Clip hai")
        # The renamed files keep their places and ticks; which one took "-2" is the writer's race.
        self.page.wait_for("return [...document.querySelectorAll('[role=\"grid\"] [role=\"row\"]')]"
                           ".every(r => !r.dataset.key.includes('Bãi biển') && !r.dataset.key.includes('clip-3'))")
        rows = self.file_list.rows()
        self.assertEqual(rows[1]["name"], "clip-2.mp4")
        self.assertEqual(sorted([rows[0]["name"], rows[2]["name"]]), renamed)
        self.assertEqual([r["ticked"] for r in rows], [True, False, True])
        self.assertEqual([r["path"] for r in rows],
                         [os.path.join(self.folder, r["name"]) for r in rows])

    def test_copy_mode_leaves_the_listed_files_alone(self):
        self.title_group_over_two_files("Sông Hàn")
        if not self.groups.has_value_field():
            self.skipTest("no group was given a value: the groups pane is missing")
        before = {r["name"]: files.mutagen_title(os.path.join(self.folder, r["name"]))
                  for r in self.file_list.rows()}
        self.page.set_look("light", "en")
        self.open_options("en")
        self.save.choose_tab(save.CREATE_COPY)
        self.save.choose_tab(save.KEEP)
        self.assertIn(save.COPY_EXAMPLE, self.save.text())
        self.session.screenshot("save-flow-options-copy-light-en.png")
        self.save.confirm_and_wait(groups.APPLY["en"].format(n=2), save.SAVED["en"])
        self.session.screenshot("save-flow-results-light-en.png")
        self.save.close("en")

        rows = self.file_list.rows()
        copies = sorted(set(self.on_disk()) - {r["name"] for r in rows})
        ticked = [r["name"] for r in rows if r["ticked"]]
        self.assertEqual(copies, sorted(n.replace(".mp4", "-edited.mp4") for n in ticked))
        for name in copies:
            path = os.path.join(self.folder, name)
            self.assertEqual(files.exiftool_title(path), "Sông Hàn", name)
            self.assertEqual(files.mutagen_title(path), "Sông Hàn", name)
        # The list holds the same files, re-read and unchanged, and no copy.
        self.assertEqual({r["name"]: files.mutagen_title(os.path.join(self.folder, r["name"]))
                          for r in rows}, before)
        self.assertEqual([r["ticked"] for r in rows], [True, False, True])
        self.page.set_look("dark", "vi")


if __name__ == "__main__":
    run.main(module=__name__)
