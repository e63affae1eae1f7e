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
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402

DARK = bytes([0x16, 0x18, 0x1C])

# What has the focus, and whether the user can see it: drawn (a box on the screen, not faded
# out) and ringed (an outline or a shadow of its own, or the kit's focus mark).
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body || e === document.documentElement) return null;
const r = e.getBoundingClientRect();
let opacity = 1;
for (let n = e; n && n.nodeType === 1; n = n.parentElement) opacity *= Number(getComputedStyle(n).opacity);
const style = getComputedStyle(e);
const shadow = style.boxShadow !== 'none' && /\\b[1-9]\\d*(\\.\\d+)?px\\b/.test(style.boxShadow)
  && !/^(rgba\\(0, 0, 0, 0\\) 0px 0px 0px 0px(, )?)+$/.test(style.boxShadow);
return {id: [...document.querySelectorAll('*')].indexOf(e), tag: e.localName,
        label: e.getAttribute('aria-label') || (e.innerText || '').trim().slice(0, 30),
        inDialog: !!e.closest('[role="dialog"]'),
        visible: r.width > 0 && r.height > 0 && opacity > 0.5,
        ring: e.matches(':focus-visible') && (style.outlineStyle !== 'none' || shadow ||
              e.dataset.focusVisible === 'true' || e.hasAttribute('data-key-focus'))};
"""
LOOK = ("return [document.documentElement.classList.contains('dark'), document.documentElement.lang,"
        " !!document.querySelector('[data-testid=notification-tray]')]")


class RealKeys:
    """Keys and presses through the X server, on the class's window."""

    @classmethod
    def take_keyboard(cls):
        """The X keyboard focus on this class's window: the one shown now (a window of an
        earlier class of the run may still be listed under the same name, unmapped)."""
        shown = k.x(cls.env, "search", "--onlyvisible", "--name", "^Korvel$", check=False).split()
        if shown:
            cls.window = shown[-1]
        k.x(cls.env, "windowfocus", "--sync", cls.window, check=False)

    def key(self, *keys):
        for key in keys:
            k.x(self.env, "key", "--delay", 60, key)
        time.sleep(0.3)

    def focused(self):
        return self.session.run(FOCUSED)

    def click_at(self, xpath, *modifiers):
        """A real click at the middle of the element, with the modifier keys held."""
        x, y = self.centre(xpath)
        k.x(self.env, "mousemove", x, y)
        time.sleep(0.3)
        for key in modifiers:
            k.x(self.env, "keydown", key)
        k.x(self.env, "click", 1)
        for key in modifiers:
            k.x(self.env, "keyup", key)
        time.sleep(0.5)

    def tab_cycle(self, limit):
        """Tab pressed until the focus comes back to where the first press took it: the stops of
        one round, in order."""
        stops = []
        for _ in range(limit):
            self.key("Tab")
            now = self.focused()
            if stops and now and now["id"] == stops[0]["id"]:
                return stops
            stops.append(now)
        self.fail(f"no round within {limit} presses: {[s and s['label'] for s in stops]}")

    def assertEveryStopDrawn(self, stops):
        hidden = [s for s in stops if not (s and s["visible"] and s["ring"])]
        self.assertEqual(hidden, [], [s and s["label"] for s in stops])
        self.assertEqual(len({s["id"] for s in stops}), len(stops))


class Landing(RealKeys, k.KorvelWindow):
    """The landing screen, with the failed start-up update check's dialog over it at first."""

    name = "window-rules-landing"
    update_check_fails = False  # its dialog is tested here, not put away

    @classmethod
    def program_env(cls):
        return {"KORVEL_LOG": "info,korvel_lib::window=debug"}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.take_keyboard()

    def test_1_the_update_dialog_holds_the_keyboard(self):
        s = self.session
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Cập nhật gặp lỗi'")
        time.sleep(0.5)
        look = s.run(LOOK)
        # Round and round its two buttons, both ways, and never behind it.
        self.key("Tab", "Tab")
        seen = []
        for key in ["Tab"] * 4 + ["shift+Tab"] * 3:
            self.key(key)
            seen.append(self.focused())
        self.assertTrue(all(f and f["inDialog"] and f["ring"] for f in seen), seen)
        labels = [f["label"] for f in seen]
        self.assertEqual(set(labels), {"Để sau", "Thử lại"}, labels)
        self.assertTrue(all(a != b for a, b in zip(labels, labels[1:])), labels)
        s.screenshot("window-rules-update-dialog-keys.png")
        # A press on the overlay beside the panel leaves the keys with the dialog.
        k.x(self.env, "mousemove", self.x0 + 60, self.y0 + 400)
        k.x(self.env, "click", 1)
        time.sleep(0.5)
        self.key("Tab")
        self.assertTrue(self.focused()["inDialog"], self.focused())
        # Space and Enter on "Thử lại" check again: the dialog comes back with the same error,
        # and nothing behind it (the toggles, the add buttons and their dialogs) took them.
        if self.focused()["label"] != "Thử lại":
            self.key("Tab")
        self.key("space")
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Cập nhật gặp lỗi'")
        self.assertEqual(s.run(LOOK), look)
        self.assertEqual(k.x(self.env, "search", "--name", "Chọn", check=False).split(), [])
        # Escape is "Để sau" here, where the update is not required.
        self.key("Escape")
        s.wait_for("return document.getElementById('update-modal-title') === null")

    def test_2_theme_toggle_reads_sang_and_toi_in_both_languages(self):
        s = self.session
        for theme, locale in (("light", "en"), ("dark", "vi")):
            s.set_look(theme, locale)
            labels = s.run("const g = document.querySelector('header [role=radiogroup]');"
                           " return [g.getAttribute('aria-label'),"
                           " ...[...g.querySelectorAll('[role=radio]')].map(b => b.getAttribute('aria-label'))]")
            self.assertEqual(labels, ["Tối", "Sáng", "Tối"], locale)
            s.screenshot(f"window-rules-header-{theme}-{locale}.png")

    def test_3_every_tab_stop_of_the_landing_shows_its_focus(self):
        s = self.session
        for theme, locale in (("dark", "vi"), ("light", "en")):
            s.set_look(theme, locale)
            stops = self.tab_cycle(12)
            self.assertEveryStopDrawn(stops)
            self.assertEqual(len(stops), 4, [st["label"] for st in stops])  # toggles, two add buttons
            s.screenshot(f"window-rules-landing-focus-{theme}-{locale}.png")

    def test_4_the_window_opens_dark_whatever_theme_the_page_stored(self):
        s = self.session
        s.set_look("light", "vi")
        self.assertEqual(s.run("return localStorage.getItem('qelm-theme-mode')"), "light")
        s.run("setTimeout(() => window.__KORVEL_IPC__.invoke('plugin:window|close', '{}'), 100);")
        time.sleep(1.5)
        s.end()
        drawn_before = self.driver.text().count("start-up splash drawn")
        grabbed = {}

        def grab_the_first_frame():
            deadline = time.time() + 120
            while time.time() < deadline:
                if self.driver.text().count("start-up splash drawn") > drawn_before:
                    box = [(k.SCREEN[0] - 1280) // 2, (k.SCREEN[1] - 800) // 2, 1280, 800]
                    grabbed["at"] = time.time()
                    grabbed["screen"] = k.grab(k.korvel_env(), "window-rules-first-frame.png", box)
                    return
                time.sleep(0.02)

        watcher = threading.Thread(target=grab_the_first_frame)
        watcher.start()
        again = k.Session(self.driver, self.binary)
        Landing.session = again
        watcher.join()
        self.wait_for_page(again)
        again.put_away_update_prompt()
        handed = [line for line in self.driver.text().splitlines()
                  if "start-up splash handed over" in line][-1]
        self.assertIn("screen", grabbed)
        if grabbed["at"] < k.logged_at(handed):
            # Drawn by the window before the page painted: dark, with the splash in the middle.
            self.assertEqual(grabbed["screen"][5][15:18], DARK)
            middle = [row[640 * 3:640 * 3 + 3] for row in grabbed["screen"]]
            self.assertTrue(any(pixel != DARK for pixel in middle), "no splash in the window")
        # The page then takes its stored theme.
        self.assertFalse(again.run("return document.documentElement.classList.contains('dark')"))
        again.screenshot("window-rules-light-after-restart.png")
        again.set_look("dark", "vi")
        self.assertFalse(os.path.exists(os.path.join(self.env["XDG_DATA_HOME"], "com.quorvane.korvel",
                                                     "window-theme")))
        self.assertQuietLog()


class ListedFiles(RealKeys, k.TwoClipsWindow):
    """Two clips listed: the tab stops after a new group, a push by Enter, and the actions list."""

    name = "window-rules-list"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.take_keyboard()

    def test_1_after_a_new_group_every_tab_stop_shows_its_focus(self):
        s = self.session
        self.click_at("//section[@aria-label='Nhóm']//button[normalize-space()='Tạo nhóm mới']")
        s.wait_for("return document.querySelectorAll('[data-group-id]').length === 1")
        stops = self.tab_cycle(120)
        self.assertEveryStopDrawn(stops)
        labels = [st["label"] for st in stops]
        self.assertIn("Thêm vào nhóm", labels)
        s.screenshot("window-rules-list-focus-dark-vi.png")

    def test_2_a_push_by_enter_leaves_the_focus_on_the_next_row(self):
        s = self.session
        if not s.run("return !!document.querySelector('[data-group-id]')"):
            self.click_at("//section[@aria-label='Nhóm']//button[normalize-space()='Tạo nhóm mới']")
        # Tab on to the push button of Title.
        at_title = ("return document.activeElement.matches('button') &&"
                    " document.activeElement.closest('[data-field]')?.dataset.field === 'title'")
        for _ in range(40):
            if s.run(at_title):
                break
            self.key("Tab")
        self.assertEqual(self.focused()["label"], "Thêm vào nhóm")
        self.key("Return")
        s.wait_for("return !document.querySelector('[data-field=\"title\"]')")
        after = self.focused()
        self.assertIsNotNone(after, "the focus was lost with the pushed row")
        self.assertTrue(after["visible"] and after["ring"], after)
        self.assertEqual(s.run("return document.activeElement.closest('[data-field]')?.dataset.field"),
                         "subtitle")
        s.screenshot("window-rules-after-push-dark-vi.png")
        # The next Enter pushes the row now under the focus.
        self.key("Return")
        s.wait_for("return !document.querySelector('[data-field=\"subtitle\"]')")
        self.assertEqual(s.run("return document.activeElement.closest('[data-field]')?.dataset.field"),
                         "rating")

    def test_3_shift_click_in_the_actions_list_selects_the_range(self):
        s = self.session
        self.click_at("//header//button[normalize-space()='Tác vụ']")
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        for n in range(1, 5):
            self.click_at("//*[@role='dialog']//button[normalize-space()='Tác vụ mới']")
            s.wait_for("return document.querySelectorAll('[role=\"dialog\"] [role=\"option\"]').length === %d" % n)
        options = "//*[@role='dialog']//*[@role='option']"
        self.click_at(f"({options})[1]")
        self.click_at(f"({options})[3]", "shift")
        selected = ("return [...document.querySelectorAll('[role=\"dialog\"] [role=\"option\"]')]"
                    ".map(o => o.getAttribute('aria-selected'))")
        self.assertEqual(s.run(selected), ["true", "true", "true", "false"])
        self.assertIn("Đã chọn 3", s.run("return document.querySelector('[role=\"dialog\"]').textContent"))
        self.click_at(f"({options})[4]")
        self.click_at(f"({options})[2]", "shift")  # upwards, from the row clicked alone
        self.assertEqual(s.run(selected), ["false", "true", "true", "true"])
        s.screenshot("window-rules-actions-range-dark-vi.png")
        # The dialog keeps Tab inside it.
        seen = [self.focused()]
        for _ in range(12):
            self.key("Tab")
            seen.append(self.focused())
        self.assertTrue(all(f and f["inDialog"] for f in seen), seen)
        # The other look for the picture, set through the toggles by script (the dialog covers
        # them).
        toggles = ("const [label, text] = arguments; const buttons = [...document.querySelectorAll('header button')];"
                   "buttons.find(b => b.getAttribute('aria-label') === label).click();"
                   "buttons.find(b => b.textContent.trim() === text).click();")
        s.run(toggles, "Sáng", "EN")
        s.wait_for("return document.documentElement.lang === 'en'")
        s.screenshot("window-rules-actions-range-light-en.png")
        s.run(toggles, "Tối", "VI")
        s.wait_for("return document.documentElement.lang === 'vi'")
        for _ in range(3):
            if not s.run("return !!document.querySelector('[role=\"dialog\"]')"):
                break
            self.key("Escape")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")
        self.assertQuietLog()


if __name__ == "__main__":
    k.main(module=__name__)
