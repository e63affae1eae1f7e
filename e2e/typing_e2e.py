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
import harness as k  # noqa: E402

# ASCII, so that every key is one on the X server's keymap; "%" and ":" take Shift.
GROUP_TEXT = "Chuyen di Da Lat 2026"
STEP_TEXT = "Vlog %counter:01% - da lat"
# A quick typist's pace. (The click here waits until the field shows the whole text; a click
# right after the last key, into a busy page, is input_order_e2e.py's.)
KEY_GAP_MS = 40


class TypedThenActedOn(k.TwoClipsWindow):
    """A group's value and a step's value, each typed key by key, then acted on by a click."""

    name = "typing"

    def type_then_click(self, field, button, text):
        """A click into the field, the text typed key by key, and, once the field shows all of
        it, a click on the button."""
        s = self.session
        s.point_and_click(field)
        k.x(self.env, "type", "--delay", KEY_GAP_MS, text)
        deadline = time.time() + 30
        while self.field_value(field) != text and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.field_value(field), text)
        x, y = self.centre(button)
        k.x(self.env, "mousemove", x, y, "click", 1)

    def test_01_a_group_value_typed_fast_then_applied_is_written_whole(self):
        s = self.session
        k.new_title_group(s)
        field = k.GROUP_VALUE_FIELD
        run = "//section[@aria-label='Nhóm']//button[normalize-space()='Áp dụng tất cả nhóm cho 2 tệp']"
        self.type_then_click(field, run, GROUP_TEXT)
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        s.screenshot("typing-group-value-then-apply-dark-vi.png")
        self.apply_and_check_titles(GROUP_TEXT)
        # The typed group stays as it was, drawn whole.
        s.screenshot("typing-group-value-after-run-dark-vi.png")
        self.assertEqual(self.field_value(field), GROUP_TEXT)

    def test_02_a_step_value_typed_fast_then_run_is_run_whole(self):
        s = self.session
        k.new_action_with_a_set_step(s)
        field = k.STEP_VALUE_FIELD
        run = "//*[@role='dialog']//button[normalize-space()='Chạy trên 2 tệp']"
        self.type_then_click(field, run, STEP_TEXT)
        s.wait_for("return document.body.innerText.includes('Đã cập nhật 2 tệp')", 60)
        self.assertEqual(s.run("return document.querySelector('[data-step=\"0\"] [data-summary]').textContent"),
                         f"Title = {STEP_TEXT}")
        # The list counts the one step.
        self.assertEqual(s.run("return document.querySelector('[role=\"option\"]').innerText.trim().split('\\n')"),
                         ["Tác vụ mới", "1"])
        time.sleep(1)  # the toast has slid in
        s.screenshot("typing-step-value-after-run-dark-vi.png")
        self.assertEqual(k.exiftool_titles(self.clips),
                         {"a.mp4": "Vlog 01 - da lat", "b.mp4": "Vlog 02 - da lat"})


if __name__ == "__main__":
    k.main(module=__name__)
