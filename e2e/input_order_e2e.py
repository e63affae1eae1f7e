"""End-to-end tests of the order of keys and clicks in the real window: text typed as fast as the
X server takes it (xdotool, 1 ms between keys) into a field, a click on another control sent at
once after the last key, while the page is busy, and the whole text acted on and written into
real files (read back with exiftool and mutagen).

Run with e2e/run or on its own:
    python3 e2e/input_order_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402

# ASCII, so that every key is one on the X server's keymap; capitals, "%" and ":" take Shift.
GROUP_TEXT = "Family trip to Da Lat 2026"
STEP_TEXT = "Vlog %counter:01% - Hoi An trip"
NAME_TEXT = "Road trip titles"
VALUE_TEXT = "Quick Brown Fox 42"

# The page is kept busy for a while by the first key it gets, as a slow page is: the rest of the
# keys and the click come in meanwhile, so a click that overtook keys would act on the text
# without them. The first key is reported before the page's own listeners run, so the wait is
# well inside the time the window waits for the page without a sign.
BUSY_ON_FIRST_KEY = """
const busyMs = arguments[0];
addEventListener('keydown', () => {
  const end = performance.now() + busyMs;
  while (performance.now() < end) {}
}, {capture: true, once: true});
"""
BUSY_MS = 300
# What the window logs when held input goes on without waiting any longer for the page's reports.
WAIT_GIVEN_UP = "input held for the page's keys goes on without them"


class ClickRightAfterTyping(k.TwoClipsWindow):
    """A group's value and a step's value typed at full speed, each acted on by a click that
    follows the last key at once."""

    name = "input-order"

    @classmethod
    def program_env(cls):
        # The window's debug lines tell whether a held click went on for the page's reports.
        return {"KORVEL_LOG": "info,korvel_lib::window=debug"}

    def type_then_click_at_once(self, field, button, text):
        """The field focused, the pointer resting on the button, the text typed at full speed into
        a page that the first key keeps busy, and the button clicked right after the last key."""
        s = self.session
        s.point_and_click(field)
        self.assertEqual(self.field_value(field), "")
        x, y = self.centre(button)
        k.x(self.env, "mousemove", x, y)
        time.sleep(0.3)
        s.run(BUSY_ON_FIRST_KEY, BUSY_MS)
        k.x(self.env, "type", "--delay", 1, text)
        k.x(self.env, "click", 1)

    def assertClickWaitedForThePage(self):
        """No held input went on for want of the page's reports: it waited for every key."""
        log = self.driver.text()
        self.assertIn("start-up splash handed over to the page", log)  # the debug lines are on
        self.assertNotIn(WAIT_GIVEN_UP, log)

    def test_01_a_group_value_clicked_away_from_at_once_is_applied_whole(self):
        s = self.session
        k.new_title_group(s)
        field = k.GROUP_VALUE_FIELD
        run = "//section[@aria-label='Nhóm']//button[normalize-space()='Áp dụng tất cả nhóm cho 2 tệp']"
        self.type_then_click_at_once(field, run, GROUP_TEXT)
        try:
            s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        except AssertionError:
            self.fail("the click opened no dialog; the field holds %r" % self.field_value(field))
        # The click has acted: every key typed before it is in the field.
        self.assertEqual(self.field_value(field), GROUP_TEXT)
        s.screenshot("input-order-group-value-then-apply.png")
        self.apply_and_check_titles(GROUP_TEXT)
        self.assertEqual(self.field_value(field), GROUP_TEXT)
        self.assertClickWaitedForThePage()

    def test_02_a_step_value_clicked_away_from_at_once_is_run_whole(self):
        s = self.session
        k.new_action_with_a_set_step(s)
        field = k.STEP_VALUE_FIELD
        run = "//*[@role='dialog']//button[normalize-space()='Chạy trên 2 tệp']"
        self.type_then_click_at_once(field, run, STEP_TEXT)
        s.wait_for("return document.body.innerText.includes('Đã cập nhật 2 tệp')", 60)
        self.assertEqual(self.field_value(field), STEP_TEXT)
        self.assertEqual(s.run("return document.querySelector('[data-step=\"0\"] [data-summary]').textContent"),
                         f"Title = {STEP_TEXT}")
        time.sleep(1)  # the toast has slid in
        s.screenshot("input-order-step-value-after-run.png")
        self.assertEqual(k.exiftool_titles(self.clips),
                         {"a.mp4": "Vlog 01 - Hoi An trip", "b.mp4": "Vlog 02 - Hoi An trip"})
        self.assertClickWaitedForThePage()

    def test_03_keys_typed_right_after_a_click_go_where_the_click_put_them(self):
        s = self.session
        k.new_action_with_a_set_step(s)
        name = "//*[@role='dialog']//label[normalize-space()='Tên tác vụ']/following::input[1]"
        value = k.STEP_VALUE_FIELD
        s.point_and_click(name)
        k.x(self.env, "key", "ctrl+a")
        x, y = self.centre(value)
        k.x(self.env, "mousemove", x, y)
        time.sleep(0.3)
        s.run(BUSY_ON_FIRST_KEY, BUSY_MS)
        # The name, a click into the step's value and the value, each right after the other.
        k.x(self.env, "type", "--delay", 1, NAME_TEXT)
        k.x(self.env, "click", 1)
        k.x(self.env, "type", "--delay", 1, VALUE_TEXT)
        deadline = time.time() + 10
        while self.field_value(value) != VALUE_TEXT and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual((self.field_value(name), self.field_value(value)), (NAME_TEXT, VALUE_TEXT))
        # The name went in as the click left its field.
        s.wait_for("return [...document.querySelectorAll('[role=\"option\"]')]"
                   ".some(o => o.innerText.trim().startsWith(%r))" % NAME_TEXT)
        s.screenshot("input-order-name-then-value.png")
        self.assertClickWaitedForThePage()
        self.assertQuietLog()


if __name__ == "__main__":
    k.main(module=__name__)
