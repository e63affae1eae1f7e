"""End-to-end tests of korvel in the real window: start-up and the FFmpeg check, the window and
the shell's channel, and the update prompts of a start without an update service. (The file list
and the properties pane are file_list_e2e.py's, groups groups_e2e.py's, the save save_flow_e2e.py's.)

Run with e2e/run or on its own:
    python3 e2e/korvel_e2e.py --build build/release [-k Name]
"""

import json
import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import pictures, program, run, xinput  # noqa: E402
from support.screen import centred  # noqa: E402
from support.pages import updates  # noqa: E402
from support.pages.app import LOCALE_KEY, THEME_KEY  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class Startup(unittest.TestCase):
    """Start-up order and the FFmpeg check, seen from outside: log lines and exit status."""

    def start(self, name, ffmpeg_script=None, real_ffmpeg=False, **env):
        """korvel installed in a new folder of the test's own, started."""
        binary = program.install_korvel(run.fresh_folder(name), ffmpeg_script, real_ffmpeg)
        return binary, subprocess.Popen([binary], env=run.korvel_env(**env), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def finished(self, process):
        out, err = process.communicate(timeout=30)
        return process.returncode, self.after_drawing_mode(out.splitlines()), err

    def after_drawing_mode(self, lines):
        """The lines after the first, which names the window's drawing mode (it depends on the
        machine's GPU); no lines when nothing is logged."""
        if not lines:
            return lines
        self.assertTrue(program.without_time(lines[0]).startswith(
            " INFO web view drawing mode chosen mode="), lines)
        return lines[1:]

    def test_gpl_ffmpeg_ends_the_program(self):
        _, process = self.start("gpl", program.GPL_FFMPEG, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = ("Bộ xử lý video không hợp lệ: Bundled ffmpeg has banned build feature "
                   "'enable-gpl'. Expected LGPL build (no GPL/nonfree flags).")
        self.assertEqual([program.without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_missing_ffmpeg_ends_the_program(self):
        _, process = self.start("none", None, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = "Không tìm thấy bộ xử lý video. Cài đặt lại ứng dụng để khắc phục."
        self.assertEqual([program.without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_good_ffmpeg_keeps_running_with_colour(self):
        real = program.real_ffmpeg_built()
        binary, process = self.start("good", program.GOOD_FFMPEG, real_ffmpeg=real)
        try:
            lines = [process.stdout.readline() for _ in range(3)]
            time.sleep(1)
            self.assertIsNone(process.poll(), "korvel ended after a good FFmpeg")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=10)
        plain = [re.sub(r"\x1b\[[0-9;]*m", "", line.rstrip("\n")) for line in lines]
        plain = self.after_drawing_mode(plain)
        self.assertEqual([program.without_time(line) for line in plain], [
            " INFO Korvel starting version=1.1.6",
            " INFO FFmpeg LGPL build verified path=" +
            os.path.join(os.path.dirname(binary), "binaries", "ffmpeg"),
        ])
        self.assertTrue(all("\x1b[" in line for line in lines), lines)

    def test_splash_is_drawn_first_dark_and_gives_way_to_the_pages_own(self):
        """The window draws the splash itself while the web engine starts, dark, and hands over
        once the page has painted its own. A theme file that an older version kept beside the
        page's storage (light here) changes nothing."""
        home = run.fresh_folder("splash-home")
        data = os.path.join(home, "data", "com.quorvane.korvel")
        os.makedirs(data)
        with open(os.path.join(data, "window-theme"), "w") as f:
            f.write("light")
        real = program.real_ffmpeg_built()
        _, process = self.start("splash", program.GOOD_FFMPEG, real_ffmpeg=real, HOME=home,
                                XDG_DATA_HOME=os.path.join(home, "data"), NO_COLOR="1",
                                KORVEL_LOG="info,korvel_lib::window=debug")
        lines = []

        def read_until(text):
            while not any(text in line for line in lines):
                lines.append(process.stdout.readline())
                self.assertNotEqual(lines[-1], "", lines)

        try:
            read_until("start-up splash drawn")
            box = [*centred(1280, 800), 1280, 800]
            screen = pictures.grab(run.korvel_env(), "start-up-splash.png", box)
            grabbed = time.time()
            read_until("start-up splash handed over")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=10)
        handed = next(line for line in lines if "start-up splash handed over" in line)
        self.assertTrue(handed.rstrip().endswith("after=the page's splash painted"), handed)
        handed_at = program.logged_at(handed)
        # The page's own splash is dark too (its storage is empty): before the hand-over or
        # after it, the window is dark, with the splash drawn in its middle.
        dark = bytes([0x16, 0x18, 0x1c])
        self.assertEqual(screen[5][15:18], dark,
                         "grabbed before the hand-over: %s" % (grabbed < handed_at))
        middle = [row[640 * 3:640 * 3 + 3] for row in screen]
        self.assertTrue(any(pixel != dark for pixel in middle), "no splash in the window")

    def test_empty_filter_logs_nothing(self):
        _, process = self.start("quiet", program.GPL_FFMPEG, KORVEL_LOG="")
        status, lines, err = self.finished(process)
        self.assertEqual(lines, [])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed", err)


class Window(KorvelWindow):
    """The window, the page and the shell's channel, through WebDriver."""

    name = "window"

    def test_splash_finishes_and_window_geometry(self):
        s = self.session
        self.assertTrue(s.run("return document.body.getAttribute('aria-busy') === null"))
        self.assertEqual(s.run("return document.title"), "Korvel")
        path = s.screenshot("window-after-start.png")
        pictures.capture_screen(run.korvel_env(), "screen-after-start.png")
        self.assertTrue(os.path.getsize(path) > 0)
        rect = s.call("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        self.assertEqual((rect["x"], rect["y"]), centred(1280, 800))
        smallest = s.call("POST", "/window/rect", {"width": 500, "height": 300})
        self.assertEqual((smallest["width"], smallest["height"]), (960, 600))
        s.call("POST", "/window/rect", {"width": 1280, "height": 800})

    def test_page_served_with_policy_and_nothing_else(self):
        s = self.session
        status, policy, body = s.run_async(
            "const done = arguments[0];"
            "fetch('/index.html').then(async r => done([r.status,"
            " r.headers.get('content-security-policy'), await r.text()]));")
        self.assertEqual(status, 200)
        self.assertEqual(body, program.dist_file("index.html").decode())
        self.assertEqual(policy, program.expected_policy())
        for path in ("/nope.js", "/", "/assets/", "/INDEX.HTML"):
            status, length = s.run_async(
                "const done = arguments[1];"
                "fetch(arguments[0]).then(async r => done([r.status, (await r.text()).length]));",
                path)
            self.assertEqual((status, length), (404, 0), path)

    def test_inline_script_is_blocked(self):
        # An allowed inline script would run within appendChild; the report of the blocked one
        # comes as an event later on, waited for (with a bound).
        ran, violated = self.session.run_async(
            "const done = arguments[0]; let ran = null;"
            "document.addEventListener('securitypolicyviolation',"
            " e => done([ran, e.violatedDirective]), {once: true});"
            "setTimeout(() => done([ran, null]), 20000);"
            "const script = document.createElement('script');"
            "script.textContent = 'window.__inlineRan = true;';"
            "document.head.appendChild(script);"
            "ran = window.__inlineRan === true;")
        self.assertFalse(ran)
        self.assertIn("script-src", violated)

    def test_shell_operations_only_when_granted(self):
        s = self.session
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": run.VERSION})
        self.assertEqual(s.invoke("plugin:window|set_theme", {"theme": "light"}), {"ok": None})
        self.assertEqual(s.invoke("plugin:window|set_theme", {"theme": None}), {"ok": None})
        for command, args in (("plugin:window|set_title", {"title": "x"}),
                              ("plugin:window|set_size", {"width": 10, "height": 10}),
                              ("plugin:window|set_position", {"x": 0, "y": 0}),
                              ("plugin:window|create", {})):
            self.assertEqual(s.invoke(command, args),
                             {"err": f'{command} not allowed on window "main"'})
        self.assertEqual(s.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                         {"err": "plugin:opener|open_url not allowed: file:///etc/passwd is "
                                 "outside the permitted scope"})

    def test_unknown_commands_are_refused(self):
        for command in ("X", "korvel_scan_folde", "Korvel_scan_folder", "korvel_scan_folder "):
            self.assertEqual(self.session.invoke(command), {"err": f"Command {command} not found"})

    def test_native_commands_and_their_events(self):
        s = self.session
        folder = run.fresh_folder("media")
        for name in ("a.mp4", "b.mov", "notes.txt"):
            open(os.path.join(folder, name), "wb").close()
        self.assertEqual(s.invoke("korvel_trust_paths", {"paths": [folder]}), {"ok": None})
        events, answer = s.run_async(
            "const done = arguments[1]; const seen = [];"
            "const ipc = window.__KORVEL_IPC__;"
            "const id = ipc.listen('korvel://scan-progress', p => seen.push(JSON.parse(p)));"
            "ipc.invoke('korvel_scan_folder', JSON.stringify({root: arguments[0], recursive: true}))"
            "  .then(r => setTimeout(() => { ipc.unlisten(id); done([seen, JSON.parse(r)]); }, 300));",
            folder)
        self.assertIn("ok", answer, answer)
        self.assertEqual(answer["ok"]["total"], 2)
        self.assertGreaterEqual(len(events), 1)
        self.assertEqual(events[-1]["count"], 2)
        missing = s.invoke("korvel_scan_folder", {"root": folder})
        self.assertEqual(missing, {"err": "invalid args `recursive` for command `korvel_scan_folder`: "
                                          "command korvel_scan_folder missing required key recursive"})

    def test_file_dialog(self):
        s = self.session
        clip = os.path.join(run.fresh_folder("picked"), "clip.mp4")
        open(clip, "wb").close()
        s.run("window.__picked = null;"
              "window.__KORVEL_IPC__.invoke('plugin:dialog|open', JSON.stringify({title: 'Pick clips',"
              " multiple: true, filters: [{name: 'MP4', extensions: ['mp4', 'm4v', 'mov', 'm4b']}]}))"
              ".then(r => { window.__picked = r; });")
        xinput.choose_in_dialog("Pick clips", clip, run.korvel_env())
        picked = s.wait_for("return window.__picked")
        self.assertEqual(json.loads(picked), {"ok": [clip]})

    def test_dropped_files_arrive_with_their_paths(self):
        s = self.session
        drop = run.fresh_folder("drop")
        folder = os.path.join(drop, "Phim hè 2024")
        os.makedirs(folder)
        clip = os.path.join(drop, "clip #1.MP4")
        open(clip, "wb").close()
        # A listener of the test's own, gone after it: the page keeps its listeners.
        s.run("window.__drops = [];"
              "window.__dropsHeard = window.__KORVEL_IPC__.listen('korvel://drag-drop',"
              " p => window.__drops.push(p));")
        try:
            drops = xinput.drop_on_window([clip, folder], run.korvel_env(),
                                          lambda: s.wait_for("return window.__drops.length && window.__drops"))
        finally:
            s.run("window.__KORVEL_IPC__.unlisten(window.__dropsHeard)")
        self.assertEqual([json.loads(d) for d in drops],
                         [{"type": "drop", "paths": [clip, folder]}])

    def test_language_toggle_switches(self):
        page = self.page
        target = "vi" if page.locale() == "en" else "en"
        page.press_language(target, point=False)
        page.wait_for_locale(target)
        stored = json.loads(page.stored(LOCALE_KEY))
        self.assertEqual(stored["state"]["locale"], target)


class ThemeAfterRestart(KorvelWindow):
    """The page's theme, kept by the page and by the window's splash over a restart."""

    name = "theme-restart"
    window_per_test = True  # it starts from the first start's look, and starts the program again

    def test_theme_toggle_switches_and_survives_a_restart(self):
        s, page = self.session, self.page
        self.assertTrue(page.is_dark())
        page.press_theme("light", point=False)
        self.assertFalse(page.is_dark())
        self.assertEqual(page.stored(THEME_KEY), "light")
        s.screenshot("window-light.png")

        # Closing is granted: the window goes, and the program with it.
        s.run("setTimeout(() => window.__KORVEL_IPC__.invoke('plugin:window|close', '{}'), 100);")
        time.sleep(1.5)
        self.restart_program(wait=False)
        self.assertFalse(page.is_dark())
        self.wait_for_page()
        self.session.screenshot("window-light-after-restart.png")
        # The theme is the page's alone: the program keeps none of its own for the next start.
        theme = os.path.join(self.env["XDG_DATA_HOME"], "com.quorvane.korvel", "window-theme")
        self.assertFalse(os.path.exists(theme))


class WindowUpdatePrompts(KorvelWindow):
    """The channel's and the updater's prompts in the real webview: its Ed25519 verification, the
    update error dialog of a start without an update service, and no bell without a root key."""

    # RFC 8032, section 7.1, test 2: a one-byte message.
    PUBLIC = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"
    MESSAGE = "72"
    SIGNATURE = ("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                 "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")

    name = "prompts"
    update_check_fails = False  # its dialog is what the tests look at
    window_per_test = True  # the dialog comes once, after the page's start

    def test_webview_verifies_ed25519(self):
        verify = (
            "const [pub, msg, sig, done] = arguments;"
            "const hex = (h) => Uint8Array.from(h.match(/../g), (b) => parseInt(b, 16));"
            "crypto.subtle.importKey('raw', hex(pub), {name: 'Ed25519'}, false, ['verify'])"
            ".then((key) => Promise.all([crypto.subtle.verify('Ed25519', key, hex(sig), hex(msg)),"
            " crypto.subtle.verify('Ed25519', key, hex(sig), hex('73'))]))"
            ".then(done, (e) => done(String(e)));")
        self.assertEqual(self.session.run_async(verify, self.PUBLIC, self.MESSAGE, self.SIGNATURE), [True, False])

    def test_failed_start_up_check_shows_the_error_dialog_and_later_hides_it(self):
        update = self.update
        update.wait_for_title(updates.FAILED, timeout=60)
        self.assertIn(updates.FAILED_TEXT, update.inner_text())
        self.session.screenshot("update-error-real-window.png")
        # Without a root key the channel is off and, with no update offered, there is no bell.
        self.assertEqual(self.tray.bells(), 0)
        update.put_away_failed_check()
        update.wait_gone()


if __name__ == "__main__":
    run.main(module=__name__)
