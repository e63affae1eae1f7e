"""End-to-end tests of the window's own rules in the real window, with keys and pointer presses
sent by the X server (xdotool) as a keyboard and a mouse send them: the theme toggle's fixed
labels, the dark first frame whatever theme the page stored, a blocking dialog that holds the
keyboard, and a drawn focus on every Tab stop (also after a property is pushed by Enter).

Run with e2e/run or on its own:
    python3 e2e/window_rules_e2e.py --build build/release [-k Name]
"""

import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import pictures, program, run, screen, xinput  # noqa: E402
from support.pages import actions, updates  # noqa: E402
from support.pages.app import THEME_BUTTON, THEME_GROUP, THEME_KEY  # noqa: E402
from support.pages.properties import ADD_TO_GROUP, row  # noqa: E402
from support.window import KorvelWindow, TwoClipsWindow  # noqa: E402

DARK = bytes([0x16, 0x18, 0x1C])
WINDOW_SIZE = (1280, 800)


class DrawnFocus:
    """Checks of what the keyboard's focus shows."""

    def tab_round(self, limit):
        stops, closed = self.page.tab_round(limit)
        if not closed:
            self.fail(f"no round within {limit} presses: {[s and s['label'] for s in stops]}")
        return stops

    def assertEveryStopDrawn(self, stops):
        hidden = [s for s in stops if not (s and s["visible"] and s["ring"])]
        self.assertEqual(hidden, [], [s and s["label"] for s in stops])
        self.assertEqual(len({s["id"] for s in stops}), len(stops))


class UpdateDialogKeys(KorvelWindow):
    """The landing screen with the failed start-up update check's dialog over it."""

    name = "window-rules-update-dialog"
    update_check_fails = False  # its dialog is tested here, not put away
    window_per_test = True  # the dialog comes once, after the page's start

    @classmethod
    def arrange(cls):
        cls.korvel.focus()

    def look(self):
        return [self.page.is_dark(), self.page.lang(), self.tray.is_open()]

    def test_the_update_dialog_holds_the_keyboard(self):
        page, update, korvel = self.page, self.update, self.korvel
        update.wait_for_title(updates.FAILED)
        # The dialog puts the focus on its first control once it is drawn.
        self.session.settles("return !!document.activeElement?.closest('[role=\"dialog\"]')")
        look = self.look()
        # Round and round its two buttons, both ways, and never behind it.
        korvel.key("Tab", "Tab")
        seen = []
        for key in ["Tab"] * 4 + ["shift+Tab"] * 3:
            korvel.key(key)
            seen.append(page.focused())
        self.assertTrue(all(f and f["inDialog"] and f["ring"] for f in seen), seen)
        labels = [f["label"] for f in seen]
        self.assertEqual(set(labels), {updates.LATER, updates.RETRY}, labels)
        self.assertTrue(all(a != b for a, b in zip(labels, labels[1:])), labels)
        self.session.screenshot("window-rules-update-dialog-keys.png")
        # A press on the overlay beside the panel leaves the keys with the dialog.
        before = korvel.heard()["presses"]
        korvel.x("mousemove", korvel.x0 + 60, korvel.y0 + 400, "click", 1)
        korvel.until_heard("presses", before)
        korvel.key("Tab")
        self.assertTrue(page.focused()["inDialog"], page.focused())
        # Space and Enter on "Thử lại" check again: the dialog comes back with the same error,
        # and nothing behind it (the toggles, the add buttons and their dialogs) took them.
        if page.focused()["label"] != updates.RETRY:
            korvel.key("Tab")
        korvel.key("space")
        update.wait_for_title(updates.FAILED)
        self.assertEqual(self.look(), look)
        self.assertEqual(page.file_choosers(), [])
        # Escape is "Để sau" here, where the update is not required.
        korvel.key("Escape")
        update.wait_gone()


class Landing(DrawnFocus, KorvelWindow):
    """The landing screen: the theme toggle's labels and the drawn focus of its Tab stops, in
    every look."""

    name = "window-rules-landing"

    @classmethod
    def arrange(cls):
        cls.korvel.focus()

    def test_theme_toggle_reads_sang_and_toi_in_both_languages(self):
        for theme, locale in (("light", "en"), ("dark", "vi")):
            self.page.set_look(theme, locale)
            self.assertEqual(self.page.theme_toggle_labels(),
                             [THEME_GROUP, THEME_BUTTON["light"], THEME_BUTTON["dark"]], locale)
            self.session.screenshot(f"window-rules-header-{theme}-{locale}.png")

    def test_every_tab_stop_of_the_landing_shows_its_focus(self):
        for theme, locale in (("dark", "vi"), ("light", "en")):
            self.page.set_look(theme, locale)
            stops = self.tab_round(12)
            self.assertEveryStopDrawn(stops)
            self.assertEqual(len(stops), 4, [st["label"] for st in stops])  # toggles, two add buttons
            self.session.screenshot(f"window-rules-landing-focus-{theme}-{locale}.png")


class FirstFrame(KorvelWindow):
    """A page that stored the light theme, and the window's first frame at the next start."""

    name = "window-rules-first-frame"
    window_per_test = True  # it stores a look and starts the program again

    @classmethod
    def program_env(cls):
        return {"KORVEL_LOG": "info,korvel_lib::window=debug"}

    def splashes_drawn(self):
        return self.driver.text().count("start-up splash drawn")

    def test_the_window_opens_dark_whatever_theme_the_page_stored(self):
        page = self.page
        page.set_look("light", "vi")
        self.assertEqual(page.stored(THEME_KEY), "light")
        # Closing is granted: the window goes, and the program with it.
        self.session.run("setTimeout(() => window.__KORVEL_IPC__.invoke('plugin:window|close', '{}'), 100);")
        deadline = time.time() + 60
        while xinput.x_windows("^Korvel$", self.env, visible=True) and time.time() < deadline:
            time.sleep(0.1)
        drawn_before = self.splashes_drawn()
        grabbed = {}

        def grab_the_first_frame():
            deadline = time.time() + 240
            while time.time() < deadline:
                if self.splashes_drawn() > drawn_before:
                    box = [*screen.centred(*WINDOW_SIZE), *WINDOW_SIZE]
                    grabbed["at"] = time.time()
                    grabbed["screen"] = pictures.grab(run.korvel_env(), "window-rules-first-frame.png", box)
                    return
                time.sleep(0.02)

        watcher = threading.Thread(target=grab_the_first_frame)
        watcher.start()
        try:
            self.restart_program(wait=False)
        finally:
            watcher.join()
        self.wait_for_page()
        handed = [line for line in self.driver.text().splitlines()
                  if "start-up splash handed over" in line][-1]
        self.assertIn("screen", grabbed)
        if grabbed["at"] < program.logged_at(handed):
            # Drawn by the window before the page painted: dark, with the splash in the middle.
            self.assertEqual(grabbed["screen"][5][15:18], DARK)
            middle = [row[640 * 3:640 * 3 + 3] for row in grabbed["screen"]]
            self.assertTrue(any(pixel != DARK for pixel in middle), "no splash in the window")
        # The page then takes its stored theme.
        self.assertFalse(page.is_dark())
        self.session.screenshot("window-rules-light-after-restart.png")
        page.set_look("dark", "vi")
        self.assertFalse(os.path.exists(os.path.join(self.env["XDG_DATA_HOME"], "com.quorvane.korvel",
                                                     "window-theme")))
        self.assertQuietLog()


class ListedFiles(DrawnFocus, TwoClipsWindow):
    """Two clips listed: the tab stops after a new group, a push by Enter, and the actions list."""

    name = "window-rules-list"

    @classmethod
    def arrange(cls):
        super().arrange()
        cls.korvel.focus()

    def new_group_by_hand(self):
        self.groups.new_group(click=self.korvel.click_at)
        self.groups.wait_for_count(1)

    def test_after_a_new_group_every_tab_stop_shows_its_focus(self):
        self.new_group_by_hand()
        stops = self.tab_round(120)
        self.assertEveryStopDrawn(stops)
        labels = [st["label"] for st in stops]
        self.assertIn(ADD_TO_GROUP, labels)
        self.session.screenshot("window-rules-list-focus-dark-vi.png")

    def test_a_push_by_enter_leaves_the_focus_on_the_next_row(self):
        s, page, properties = self.session, self.page, self.properties
        self.new_group_by_hand()
        # Tab on to the push button of Title.
        for _ in range(40):
            if properties.push_button_focused("title"):
                break
            self.korvel.key("Tab")
        self.assertEqual(page.focused()["label"], ADD_TO_GROUP)
        self.korvel.key("Return")
        properties.wait_gone(row("title"))
        # The focus goes on to the next row once the pushed one has left.
        properties.settle_on_focused("subtitle")
        after = page.focused()
        self.assertIsNotNone(after, "the focus was lost with the pushed row")
        self.assertTrue(after["visible"] and after["ring"], after)
        self.assertEqual(properties.focused_field(), "subtitle")
        s.screenshot("window-rules-after-push-dark-vi.png")
        # The next Enter pushes the row now under the focus.
        self.korvel.key("Return")
        properties.wait_gone(row("subtitle"))
        properties.settle_on_focused("rating")
        self.assertEqual(properties.focused_field(), "rating")

    def test_shift_click_in_the_actions_list_selects_the_range(self):
        s, page, dialog, click = self.session, self.page, self.actions_dialog, self.korvel.click_at
        dialog.open(pause=0, click=click)
        for _ in range(4):
            dialog.new_action(click=click)
        click(actions.option(1))
        click(actions.option(3), hold=("shift",))
        dialog.settle_on_selected(["true", "true", "true", "false"])
        self.assertEqual(dialog.selected(), ["true", "true", "true", "false"])
        self.assertIn(actions.SELECTED.format(n=3), dialog.text())
        click(actions.option(4))
        click(actions.option(2), hold=("shift",))  # upwards, from the row clicked alone
        dialog.settle_on_selected(["false", "true", "true", "true"])
        self.assertEqual(dialog.selected(), ["false", "true", "true", "true"])
        s.screenshot("window-rules-actions-range-dark-vi.png")
        # The dialog keeps Tab inside it.
        seen = [page.focused()]
        for _ in range(12):
            self.korvel.key("Tab")
            seen.append(page.focused())
        self.assertTrue(all(f and f["inDialog"] for f in seen), seen)
        # The other look for the picture, set through the toggles by script (the dialog covers
        # them).
        page.set_look_under_dialog("light", "en")
        s.screenshot("window-rules-actions-range-light-en.png")
        page.set_look_under_dialog("dark", "vi")
        for _ in range(3):
            if not dialog.is_open():
                break
            self.korvel.key("Escape")
        page.wait_no_dialog()
        self.assertQuietLog()


if __name__ == "__main__":
    run.main(module=__name__)
