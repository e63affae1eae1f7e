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
from support import files, run  # noqa: E402
from support.pages.actions import NAME_FIELD, STEP_VALUE_FIELD, run_button  # noqa: E402
from support.pages.groups import GROUP_VALUE_FIELD, apply_button  # noqa: E402
from support.window import TwoClipsWindow  # noqa: E402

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


class ClickRightAfterTyping(TwoClipsWindow):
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
        korvel = self.korvel
        self.session.point_and_click(field)
        self.assertEqual(korvel.field_value(field), "")
        korvel.x("mousemove", *korvel.centre(button))
        time.sleep(0.3)
        self.session.run(BUSY_ON_FIRST_KEY, BUSY_MS)
        korvel.type(text, 1)
        korvel.x("click", 1)

    def assertClickWaitedForThePage(self):
        """No held input went on for want of the page's reports: it waited for every key."""
        log = self.driver.text()
        self.assertIn("start-up splash handed over to the page", log)  # the debug lines are on
        self.assertNotIn(WAIT_GIVEN_UP, log)

    def test_a_group_value_clicked_away_from_at_once_is_applied_whole(self):
        field = GROUP_VALUE_FIELD
        self.groups.new_title_group()
        self.type_then_click_at_once(field, apply_button(2), GROUP_TEXT)
        try:
            self.save.wait_open()
        except AssertionError:
            self.fail("the click opened no dialog; the field holds %r" % self.korvel.field_value(field))
        # The click has acted: every key typed before it is in the field.
        self.assertEqual(self.korvel.field_value(field), GROUP_TEXT)
        self.session.screenshot("input-order-group-value-then-apply.png")
        self.apply_and_check_titles(GROUP_TEXT)
        self.assertEqual(self.korvel.field_value(field), GROUP_TEXT)
        self.assertClickWaitedForThePage()

    def test_a_step_value_clicked_away_from_at_once_is_run_whole(self):
        dialog, field = self.actions_dialog, STEP_VALUE_FIELD
        dialog.new_action_with_a_set_step()
        self.type_then_click_at_once(field, run_button(2), STEP_TEXT)
        dialog.wait_until_ran(2)
        self.assertEqual(self.korvel.field_value(field), STEP_TEXT)
        self.assertEqual(dialog.step_summary(0), f"Title = {STEP_TEXT}")
        time.sleep(1)  # the toast has slid in
        self.session.screenshot("input-order-step-value-after-run.png")
        self.assertEqual(files.exiftool_titles(self.clips),
                         {"a.mp4": "Vlog 01 - Hoi An trip", "b.mp4": "Vlog 02 - Hoi An trip"})
        self.assertClickWaitedForThePage()

    def test_keys_typed_right_after_a_click_go_where_the_click_put_them(self):
        korvel = self.korvel
        self.actions_dialog.new_action_with_a_set_step()
        name, value = NAME_FIELD, STEP_VALUE_FIELD
        self.session.point_and_click(name)
        korvel.x("key", "ctrl+a")
        korvel.x("mousemove", *korvel.centre(value))
        time.sleep(0.3)
        self.session.run(BUSY_ON_FIRST_KEY, BUSY_MS)
        # The name, a click into the step's value and the value, each right after the other.
        korvel.type(NAME_TEXT, 1)
        korvel.x("click", 1)
        korvel.type(VALUE_TEXT, 1)
        deadline = time.time() + 10
        while korvel.field_value(value) != VALUE_TEXT and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual((korvel.field_value(name), korvel.field_value(value)), (NAME_TEXT, VALUE_TEXT))
        # The name went in as the click left its field.
        self.actions_dialog.wait_for_option_starting(NAME_TEXT)
        self.session.screenshot("input-order-name-then-value.png")
        self.assertClickWaitedForThePage()
        self.assertQuietLog()


if __name__ == "__main__":
    run.main(module=__name__)
