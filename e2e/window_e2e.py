"""End-to-end tests of the window itself: what is drawn is what the page holds, the web view's
own menu and reload keys, and the file dialog's flow repeated in one run.

Run with e2e/run or on its own:
    python3 e2e/window_e2e.py --build build/release [-k Name]
"""

import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, pictures, program, run, xinput  # noqa: E402
from support.webdriver import ARROW_DOWN, END, HOME, PAGE_DOWN, PAGE_UP  # noqa: E402
from support.window import KorvelWindow  # noqa: E402

GTK_EVENT_ASSERTION = "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed"
CLIPS = int(os.environ.get("KORVEL_E2E_CLIPS", "10000"))  # the large folder of the list tests

class ContextMenuAndReload(KorvelWindow):
    """No navigation from the web view: no menu outside text fields, only the editing items in
    them, and no reload keys."""

    name = "menu"

    def right_click_changes(self, left, top, shot, menu_expected):
        """Whether a right click at (left, top) of the page changes what is on screen beside it
        (where a menu would open). Once the page has taken the click, the screen is watched for
        a menu: until one shows where one is expected (with a generous bound), for a second
        where none is."""
        s, korvel = self.session, self.korvel
        seen = s.run("if (!window.__menus) { window.__menus = {count: 0};"
                     " addEventListener('contextmenu', () => window.__menus.count++, true); }"
                     "return window.__menus.count")
        px, py = korvel.screen_point(left, top)
        box = [px + 2, py + 2, 220, 240]
        korvel.x("mousemove", px, py)
        time.sleep(0.3)
        before = pictures.grab(self.env, shot + "-before.png", box)
        korvel.x("click", 3)
        s.wait_for(f"return window.__menus.count > {seen}", 30)
        deadline = time.time() + (30 if menu_expected else 1.0)
        while True:
            after = pictures.grab(self.env, shot + "-after.png", box)
            # A menu is a box of bright text: many pixels far off what was there. Faint changes
            # of the page's own (a glow's dither) are not one.
            changed = pictures.strongly_differing_pixels(before, after) > 200
            if changed or time.time() > deadline:
                break
            time.sleep(0.2)
        korvel.x("key", "Escape")
        time.sleep(0.3)
        return changed

    def test_no_menu_outside_text_fields(self):
        s = self.session
        s.run("window.__before = 'kept';")
        for left, top in ((120, 300), (640, 520), (900, 120)):
            self.assertFalse(self.right_click_changes(left, top, f"menu-none-{left}-{top}", False),
                             (left, top))
        self.assertEqual(s.run("return window.__before"), "kept")

    def test_text_field_menu_has_the_editing_items(self):
        s = self.session
        s.run("const f = document.createElement('input'); f.id = 'probe'; f.value = 'some text';"
              "Object.assign(f.style, {position: 'fixed', left: '100px', top: '560px',"
              " width: '200px', zIndex: 99999});"
              "document.body.appendChild(f); f.focus(); f.select();")
        try:
            self.assertTrue(self.right_click_changes(150, 570, "menu-text-field", True))
        finally:
            s.run("document.getElementById('probe').remove()")

    def test_reload_keys_do_nothing(self):
        s = self.session
        s.run("window.__mark = 'still here';")
        self.korvel.focus()
        for key in ("F5", "ctrl+r", "ctrl+shift+r", "shift+F5", "ctrl+F5"):
            self.korvel.x("key", key)
        time.sleep(1.5)
        self.assertEqual(s.run("return window.__mark"), "still here")
        self.assertQuietLog()


def rows_drawn_otherwise(rows, top, drawn, fresh, noise=10):
    """The rows whose pixels differ between two grabs of the list (top: the grab's first line
    in page coordinates), with how many of their pixels differ strongly. Each row owns the lines
    from its top to the next row's top. A few pixels of a row may be shaded differently when it
    is painted again (antialiased edges); a row that shows another file differs in hundreds."""
    found = []
    for i, row in enumerate(rows):
        first = max(0, int(row["top"] - top))
        end = len(drawn) if i + 1 == len(rows) else max(0, int(rows[i + 1]["top"] - top))
        count = pictures.strongly_differing_pixels(drawn[first:end], fresh[first:end])
        if count > noise:
            found.append((os.path.basename(row["key"]), count))
    return found


class LargeFolderDrawing(KorvelWindow):
    """10,000 real clips through the dialog; after wheel bursts and keyboard scrolling the list
    on screen is the list of the page, and a click ticks the row drawn under the pointer. Every
    test starts with the list at its top."""

    name = "large"

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "large-folder", "clips")
        files.make_clips(cls.folder, CLIPS)

    @classmethod
    def arrange(cls):
        cls.page.add_large_folder(cls.folder, CLIPS, 600)

    def setUp(self):
        super().setUp()
        self.file_list.scroll_to_top()

    def assertDrawnAsThePage(self, shot):
        """The list on screen now, against the same list painted again from nothing."""
        file_list = self.file_list
        box, grid_top = file_list.screen_box()
        # Let the scroll come to rest. The row under a resting pointer takes its hover look only
        # when the pointer next moves (pointer events are off while the list scrolls), as a
        # repaint from nothing would give it: nudge the pointer as a hand on the mouse would.
        # Stale pixels stay whatever is waited for; this waits only for the page.
        file_list.settle()
        self.korvel.x("mousemove_relative", "--", 1, 0)
        file_list.settle()
        drawn = pictures.grab_at_rest(self.env, shot + "-drawn.png", box)
        rows = file_list.visible_rows()
        file_list.repaint()
        file_list.settle()
        fresh = pictures.grab_at_rest(self.env, shot + "-repainted.png", box)
        self.assertEqual(file_list.visible_rows(), rows, "the repaint moved the rows")
        wrong = rows_drawn_otherwise(rows, grid_top, drawn, fresh)
        self.assertEqual(wrong, [], f"{shot}: rows drawn otherwise than the page's rows "
                                    f"{rows[0]['key']} .. {rows[-1]['key']} (lines differing: "
                                    f"{len(pictures.differing_lines(drawn, fresh))})")
        return rows

    def wheel(self, bursts, pointer_row=3):
        rows = self.file_list.visible_rows()
        self.korvel.x("mousemove", *self.file_list.row_point(rows[min(pointer_row, len(rows) - 1)]))
        for button, clicks in bursts:
            self.korvel.x("click", "--repeat", clicks, "--delay", 4, button)
            time.sleep(0.05)

    def test_every_clip_listed_in_order(self):
        self.assertIn("· %d tệp" % CLIPS, self.page.header_text())
        self.assertEqual(self.file_list.visible_rows()[0]["key"],
                         os.path.join(self.folder, "clip 00000.mp4"))
        self.assertDrawnAsThePage("top")

    def test_wheel_bursts_down_and_up(self):
        self.wheel([(5, 40), (5, 7), (5, 90), (4, 13), (5, 60), (5, 3)])
        rows = self.assertDrawnAsThePage("wheel-down")
        self.assertGreater(rows[0]["key"], os.path.join(self.folder, "clip 00050.mp4"))
        self.wheel([(4, 25), (5, 2), (4, 50), (5, 30)])
        self.assertDrawnAsThePage("wheel-mixed")

    def test_keyboard_scrolling(self):
        s = self.session
        rows = self.file_list.visible_rows()
        self.file_list.focus_row(rows[2]["key"])
        for key in [PAGE_DOWN] * 6 + [ARROW_DOWN] * 5 + [PAGE_UP] * 2:
            s.press_key(key)
        self.assertDrawnAsThePage("keys-paging")
        s.press_key(END)
        rows = self.assertDrawnAsThePage("keys-end")
        self.assertEqual(rows[-1]["key"], os.path.join(self.folder, "clip %05d.mp4" % (CLIPS - 1)))
        s.press_key(HOME)
        self.assertDrawnAsThePage("keys-home")

    def test_a_click_ticks_the_row_drawn_under_the_pointer(self):
        self.wheel([(5, 120), (5, 45), (4, 9)])
        rows = self.assertDrawnAsThePage("before-click")
        target = rows[len(rows) // 2]
        px, py = self.korvel.screen_point(target["left"] + 120, (target["top"] + target["bottom"]) / 2)
        self.korvel.x("mousemove", px, py, "click", 1)
        was = {r["key"]: r["ticked"] for r in rows}
        deadline = time.time() + 30
        while True:  # until the click has ticked (or unticked) some row
            after = {r["key"]: r["ticked"] for r in self.file_list.visible_rows()}
            changed = [key for key, ticked in after.items() if ticked != was.get(key, ticked)]
            if changed or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(changed, [target["key"]])
        self.assertDrawnAsThePage("after-click")


class DialogFlowsRepeated(KorvelWindow):
    """The dialog, drop and read flows many times in one run, with idle spells between them
    (the crash that was seen came while idle after a dialog); the program must stay up and its
    log quiet. Meant above all for the sanitizer build (make test-e2e-asan). Every test has a
    window of its own, which starts on the landing screen."""

    name = "flows"
    window_per_test = True
    # e2e/run-sanitized asks for more.
    ROUNDS = int(os.environ.get("KORVEL_E2E_FLOW_ROUNDS", "4"))

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "flows-media")
        cls.clips = files.make_copies(cls.folder, ["take %d.mp4" % i for i in range(cls.ROUNDS * 2)],
                                      "Take")

    def wait_listed(self, path, shot, timeout=30):
        """Waits for path to be listed, keeping what the screen and the log show when it is
        not."""
        deadline = time.time() + timeout
        try:
            while path not in self.file_list.listed():
                if time.time() > deadline:
                    raise AssertionError("%s is not listed" % path)
                time.sleep(0.3)
        except (AssertionError, RuntimeError) as error:
            png = pictures.capture_screen(self.env, shot)
            raise AssertionError("%s (screen: %s; log ends: %s)"
                                 % (error, png, self.driver.text()[-2000:])) from None

    def test_dialog_drop_and_read_again_and_again(self):
        s = self.session
        for round_ in range(self.ROUNDS):
            dialog_clip, dropped_clip = self.clips[2 * round_], self.clips[2 * round_ + 1]
            self.page.add_file(dialog_clip, where="main" if round_ == 0 else "header")
            self.wait_listed(dialog_clip, "flows-dialog-%d.png" % round_)
            # Idle with the page's last reply answered: the script context of that reply is let
            # go by WebKit after a while of no use.
            time.sleep(12 if round_ == 0 else 2)
            xinput.drop_on_window([dropped_clip], self.env,
                                  lambda: self.wait_listed(dropped_clip, "flows-drop-%d.png" % round_))
            # A cancelled dialog answers too.
            s.run("window.__cancelled = null; window.__KORVEL_IPC__.invoke('plugin:dialog|open',"
                  " JSON.stringify({title: 'Cancel me'})).then(r => { window.__cancelled = r; });")
            xinput.cancel_dialog("Cancel me", self.env)
            self.assertEqual(json.loads(s.wait_for("return window.__cancelled")), {"ok": None})
        time.sleep(12)
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": run.VERSION})
        self.assertEqual(sorted(self.file_list.listed()), sorted(self.clips))
        self.assertQuietLog()

    def test_accepting_a_file_leaves_gtk_quiet(self):
        # The chooser opens in a folder, not on GTK's Recent list, where Ctrl+L gave the key's
        # release to a location entry not yet realized.
        self.page.add_file(self.clips[0])
        self.wait_listed(self.clips[0], "flows-accepted.png")
        self.assertNotIn(GTK_EVENT_ASSERTION, self.driver.text())

    def test_many_calls_at_once_answered_from_the_workers(self):
        # Hundreds of calls in flight at once, answered on the command workers (reads, scans,
        # refused arguments) and on the main thread (the version), each reply holding WebKit's
        # script context of its message; between the bursts the program idles long enough for
        # WebKit to let an unused script context go.
        s = self.session
        clips = self.clips[:4]
        self.assertEqual(s.invoke("korvel_trust_paths", {"paths": [self.folder]}), {"ok": None})
        burst = """
const [clips, folder, count, done] = arguments;
const ipc = window.__KORVEL_IPC__;
const calls = [];
for (let i = 0; i < count; i++) {
  const call = [
    ['read', 'korvel_read_metadata', {paths: clips}],
    ['scan', 'korvel_scan_folder', {root: folder, recursive: true}],
    ['refused', 'korvel_read_metadata', {}],
    ['version', 'plugin:app|version', {}],
  ][i % 4];
  calls.push(ipc.invoke(call[1], JSON.stringify(call[2])).then(r => [call[0], JSON.parse(r)]));
}
Promise.all(calls).then(done);
"""
        for round_ in range(3):
            answers = s.run_async(burst, clips, self.folder, 200)
            self.assertEqual(len(answers), 200)
            for kind, answer in answers:
                self.assertIn("ok" if kind != "refused" else "err", answer, (kind, answer))
                if kind == "read":
                    self.assertEqual([r["path"] for r in answer["ok"]], clips)
                    self.assertEqual([r["error"] for r in answer["ok"]], [None] * len(clips))
                elif kind == "scan":
                    self.assertEqual(answer["ok"]["total"], len(self.clips))
                elif kind == "version":
                    self.assertEqual(answer["ok"], run.VERSION)
            time.sleep(12 if round_ < 2 else 2)
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": run.VERSION})
        self.assertQuietLog()


class WebProcessEnd(KorvelWindow):
    """A page whose web process crashes is logged and loaded again, not left as an empty window."""

    name = "crash"
    window_per_test = True  # it ends the page's web process

    def test_a_crashed_page_is_logged_and_loaded_again(self):
        korvel = [p for p in program.child_pids(self.driver.process.pid, "korvel")]
        self.assertEqual(len(korvel), 1)
        web = program.child_pids(korvel[0], "WebKitWebProces")  # the kernel keeps 15 characters
        self.assertTrue(web)
        for pid in web:  # the page's, and any spare one WebKit keeps ready
            os.kill(pid, signal.SIGKILL)
        deadline = time.time() + 60
        line = "The page's web process ended; loading the page again reason=crashed"
        while time.time() < deadline and line not in self.driver.text():
            time.sleep(0.2)
        self.assertIn(line, self.driver.text())
        # A new web process serves the page again, in the same window.
        while time.time() < deadline and not [p for p in program.child_pids(korvel[0], "WebKitWebProces")
                                              if p not in web]:
            time.sleep(0.2)
        self.assertTrue([p for p in program.child_pids(korvel[0], "WebKitWebProces") if p not in web])
        self.assertEqual(xinput.shown_korvel_window(self.env, korvel), self.korvel.id)


if __name__ == "__main__":
    run.main(module=__name__)
