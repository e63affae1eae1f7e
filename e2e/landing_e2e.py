"""End-to-end tests of the landing screen in the real window: drawn with the app's styles after the
splash, its glow breathing from a timer with no endless animation, and holding still while
another window has the focus.

Run with e2e/run or on its own:
    python3 e2e/landing_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import run  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class LandingIdle(KorvelWindow):
    """The landing screen of a window with nothing listed."""

    name = "landing"

    def breath_levels(self, seconds):
        """The glow's levels seen over a few seconds, in order, repeats dropped."""
        seen = []
        deadline = time.time() + seconds
        while time.time() < deadline:
            level = self.session.run(
                "return document.querySelector('.k-breathe').getAttribute('data-breath')")
            if not seen or seen[-1] != level:
                seen.append(level)
            time.sleep(0.25)
        return seen

    def test_styled_landing_whose_glow_breathes(self):
        s = self.session
        self.assertEqual(s.run("return document.querySelector('link[data-app-styles]').media"), "all")
        # The card's rounding and the heading's size come from the app's stylesheet.
        self.assertEqual(s.run("return getComputedStyle(document.querySelector('main h1')"
                               ".closest('.rounded-3xl')).borderTopLeftRadius"), "24px")
        self.assertEqual(s.run("return getComputedStyle(document.querySelector('main h1')).fontSize"),
                         "24px")
        self.assertEqual(self.page.endless_animations(), 0)
        levels = self.breath_levels(5)
        self.assertGreaterEqual(len(levels), 2, levels)
        self.assertTrue(set(levels) <= {"0", "1", "2"}, levels)
        s.screenshot("landing-window.png")

    def test_glow_holds_while_another_window_has_the_focus(self):
        s = self.session
        dialog = self.page.open_folder_dialog()
        self.korvel.x("windowfocus", "--sync", dialog)
        s.wait_for("return document.documentElement.hasAttribute('data-inactive')", 10)
        self.assertEqual(len(self.breath_levels(5)), 1)
        self.korvel.x("key", "Escape")
        self.korvel.focus()
        s.wait_for("return !document.documentElement.hasAttribute('data-inactive')", 10)
        self.assertGreaterEqual(len(self.breath_levels(5)), 2)
        self.assertQuietLog()


if __name__ == "__main__":
    run.main(module=__name__)
