"""End-to-end tests of the keyboard in the real window, with key presses sent by the X server
(xdotool) as a keyboard sends them: where the focus goes when a dialog opens, one Tab stop per
control, and the arrow keys and Space in the file list and the properties pane.

Run with e2e/run or on its own:
    python3 e2e/keyboard_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages import actions  # noqa: E402
from support.pages.properties import label_text  # noqa: E402
from support.window import KorvelWindow  # noqa: E402

# What has the focus: enough to tell controls apart, and whether it is drawn as focused.
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body) return null;
const row = e.closest('[role="row"]');
return {id: [...document.querySelectorAll('*')].indexOf(e), tag: e.localName,
        role: e.getAttribute('role'), label: e.getAttribute('aria-label'),
        text: (e.innerText || '').trim().slice(0, 40), slot: e.dataset.slot || null,
        field: e.dataset.field || null, row: row ? row.getAttribute('aria-label') : null,
        inDialog: !!e.closest('[role="dialog"]'),
        ring: e.matches(':focus-visible') || e.dataset.focusVisible === 'true' ||
              e.hasAttribute('data-key-focus')};
"""


class Keyboard(KorvelWindow):
    """A window of every test's own with a folder of real clips listed, driven by keys."""

    name = "keyboard"
    window_per_test = True  # a test makes an action, another ticks rows
    CLIPS = ["clip %d.mp4" % i for i in range(1, 6)]

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "keyboard-media", "Keys")
        files.make_copies(cls.folder, cls.CLIPS, "Phím")

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=5, timeout=60)
        cls.korvel.focus()

    def focused(self):
        return self.session.run(FOCUSED)

    def test_a_dialog_opens_with_the_focus_drawn_on_its_first_control(self):
        s = self.session
        self.korvel.click_at(f"//header//button[normalize-space()='{actions.OPEN['vi']}']")
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        time.sleep(0.5)
        first = self.focused()
        self.assertIsNotNone(first)
        self.assertTrue(first["inDialog"], first)
        self.assertTrue(first["ring"], first)
        # The dialog without groups starts on its New action button.
        self.assertEqual(first["text"], actions.NEW_ACTION, first)
        s.screenshot("keyboard-dialog-opened.png")
        # Enter presses it: a new group, whose name field Tab then reaches.
        self.korvel.key("Return")
        s.wait_for("return !!document.querySelector('[role=\"dialog\"] [role=\"option\"]')")
        seen = []
        for _ in range(12):
            self.korvel.key("Tab")
            seen.append(self.focused())
        self.assertNotIn("tooltip-trigger", [f["slot"] for f in seen if f], seen)
        self.assertTrue(all(f and f["inDialog"] for f in seen), seen)
        ids = [f["id"] for f in seen]
        # Tab goes round the dialog's controls, each once a round: one stop per control.
        cycle = ids[:ids.index(ids[0], 1)] if ids[0] in ids[1:] else ids
        self.assertEqual(len(cycle), len(set(cycle)), [(f["label"] or f["text"]) for f in seen])
        self.korvel.key("Escape")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")

    def test_file_rows_are_one_stop_each_way_and_arrows_move_between_them(self):
        s, file_list = self.session, self.file_list
        before = {name: file_list.row_ticked(name) for name in ("clip 2.mp4", "clip 3.mp4", "clip 4.mp4")}
        flip = {"true": "false", "false": "true"}
        self.korvel.click_at("//*[@role='row'][@aria-label='clip 2.mp4']//span[contains(@class,'truncate')]")
        self.assertEqual(self.focused()["row"], "clip 2.mp4")
        self.assertEqual(file_list.row_ticked("clip 2.mp4"), flip[before["clip 2.mp4"]])  # a click ticks
        self.korvel.key("Down", "Down")
        self.assertEqual(self.focused()["row"], "clip 4.mp4")
        self.assertEqual(self.focused()["role"], "row")
        self.assertTrue(self.focused()["ring"])
        self.korvel.key("space")
        self.assertEqual(file_list.row_ticked("clip 4.mp4"), flip[before["clip 4.mp4"]])
        self.korvel.key("Up")
        self.assertEqual(self.focused()["row"], "clip 3.mp4")
        self.assertEqual(file_list.row_ticked("clip 3.mp4"), before["clip 3.mp4"])  # passed over, not ticked
        self.assertEqual(file_list.scroll_top(), 0)  # five rows fit: the arrows moved the focus, not the list
        s.screenshot("keyboard-file-rows.png")
        # Tab leaves the list in one press; Shift+Tab comes back to the row.
        self.korvel.key("Tab")
        after = self.focused()
        self.assertIsNone(after["row"], after)
        self.assertNotEqual(after["slot"], "tooltip-trigger")
        self.korvel.key("shift+Tab")
        self.assertEqual(self.focused()["row"], "clip 3.mp4")

    def test_arrows_move_between_property_rows(self):
        self.korvel.click_at(label_text("title"))
        self.assertEqual(self.focused()["field"], "title")
        self.korvel.key("Down", "Down", "Down")
        self.assertEqual(self.focused()["field"], "tags")
        self.korvel.key("Up")
        self.assertEqual(self.focused()["field"], "rating")
        self.assertTrue(self.focused()["ring"])
        self.session.screenshot("keyboard-property-rows.png")
        self.korvel.key("End")
        self.assertEqual(self.focused()["field"], "beats_per_minute")
        self.assertQuietLog()


if __name__ == "__main__":
    run.main(module=__name__)
