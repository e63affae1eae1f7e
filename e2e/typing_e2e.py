"""End-to-end tests of typing in the window's text fields: keys sent by the X server at a quick
typist's pace, every one of them drawn in the field, and the whole text written into real files
(read back with exiftool and mutagen) by the button that acts on the field.

Run with e2e/run or on its own:
    python3 e2e/typing_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages.actions import STEP_VALUE_FIELD, run_button  # noqa: E402
from support.pages.groups import GROUP_VALUE_FIELD, apply_button  # noqa: E402
from support.window import TwoClipsWindow  # noqa: E402

# ASCII, so that every key is one on the X server's keymap; "%" and ":" take Shift.
GROUP_TEXT = "Chuyen di Da Lat 2026"
STEP_TEXT = "Vlog %counter:01% - da lat"
# A quick typist's pace. (The click here waits until the field shows the whole text; a click
# right after the last key, into a busy page, is input_order_e2e.py's.)
KEY_GAP_MS = 40


class TypedThenActedOn(TwoClipsWindow):
    """A group's value and a step's value, each typed key by key, then acted on by a click."""

    name = "typing"

    def type_then_click(self, field, button, text):
        """A click into the field, the text typed key by key, and, once the field shows all of
        it, a click on the button."""
        korvel = self.korvel
        self.session.point_and_click(field)
        korvel.type(text, KEY_GAP_MS)
        deadline = time.time() + 30
        while korvel.field_value(field) != text and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(korvel.field_value(field), text)
        korvel.x("mousemove", *korvel.centre(button), "click", 1)

    def test_a_group_value_typed_fast_then_applied_is_written_whole(self):
        s = self.session
        self.groups.new_title_group()
        self.type_then_click(GROUP_VALUE_FIELD, apply_button(2), GROUP_TEXT)
        self.save.wait_open()
        s.screenshot("typing-group-value-then-apply-dark-vi.png")
        self.apply_and_check_titles(GROUP_TEXT)
        # The typed group stays as it was, drawn whole.
        s.screenshot("typing-group-value-after-run-dark-vi.png")
        self.assertEqual(self.korvel.field_value(GROUP_VALUE_FIELD), GROUP_TEXT)

    def test_a_step_value_typed_fast_then_run_is_run_whole(self):
        dialog = self.actions_dialog
        dialog.new_action_with_a_set_step()
        self.type_then_click(STEP_VALUE_FIELD, run_button(2), STEP_TEXT)
        dialog.wait_until_ran(2)
        self.assertEqual(dialog.step_summary(0), f"Title = {STEP_TEXT}")
        # The list counts the one step.
        self.assertEqual(dialog.first_option_lines(), ["Tác vụ mới", "1"])
        time.sleep(1)  # the toast has slid in
        self.session.screenshot("typing-step-value-after-run-dark-vi.png")
        self.assertEqual(files.exiftool_titles(self.clips),
                         {"a.mp4": "Vlog 01 - da lat", "b.mp4": "Vlog 02 - da lat"})


if __name__ == "__main__":
    run.main(module=__name__)
