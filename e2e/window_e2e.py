"""End-to-end tests of the window itself: what is drawn is what the page holds, the web view's
own menu and reload keys, and the file dialog's flow repeated in one run.

Run with e2e/run or on its own:
    python3 e2e/window_e2e.py --build build/release [-k Name]
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402

GTK_EVENT_ASSERTION = "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed"
CLIPS = int(os.environ.get("KORVEL_E2E_CLIPS", "10000"))  # the large folder of the list tests

VISIBLE_ROWS = """
const grid = document.querySelector('[role="grid"]');
const box = grid.getBoundingClientRect();
return [...grid.querySelectorAll('[role="row"]')].map(r => {
  const b = r.getBoundingClientRect();
  return {key: r.dataset.key, top: b.top, bottom: b.bottom, left: b.left, right: b.right,
          ticked: r.getAttribute('aria-selected') === 'true'};
}).filter(r => r.bottom > box.top && r.top < box.bottom).sort((a, b) => a.top - b.top);
"""

GRID_BOX = """
const b = document.querySelector('[role="grid"]').getBoundingClientRect();
return [Math.ceil(b.left), Math.ceil(b.top), Math.floor(b.width), Math.floor(b.height)];
"""

# Paints the list again from nothing: its layers go and come back, at the same scroll offset.
REPAINT_LIST = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
const top = grid.scrollTop;
grid.style.display = 'none';
void grid.offsetHeight;
grid.style.display = '';
grid.scrollTop = top;
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(grid.scrollTop), 300)));
"""

# Resolves once the list has come to rest: for three frames in a row its scroll offset has not
# moved, it no longer counts itself as scrolling (the list turns pointer events off while it
# scrolls) and no transition or animation runs. A page state, never a time.
SETTLED = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
let last = null, calm = 0;
const frame = () => {
  const content = grid.firstElementChild;
  const still = grid.scrollTop === last && (!content || content.style.pointerEvents !== 'none') &&
                !document.getAnimations().some(a => a.playState === 'running');
  last = grid.scrollTop;
  calm = still ? calm + 1 : 0;
  if (calm >= 3) done(true); else requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
"""

NO_TOOLTIPS = """
const style = document.createElement('style');
style.textContent = '[role="tooltip"] { display: none !important; }';
document.head.appendChild(style);
"""


class ContextMenuAndReload(k.KorvelWindow):
    """No navigation from the web view: no menu outside text fields, only the editing items in
    them, and no reload keys."""

    name = "menu"

    def right_click_changes(self, left, top, shot, menu_expected):
        """Whether a right click at (left, top) of the page changes what is on screen beside it
        (where a menu would open). Once the page has taken the click, the screen is watched for
        a menu: until one shows where one is expected (with a generous bound), for a second
        where none is."""
        s = self.session
        seen = s.run("if (!window.__menus) { window.__menus = {count: 0};"
                     " addEventListener('contextmenu', () => window.__menus.count++, true); }"
                     "return window.__menus.count")
        px, py = self.screen_point(left, top)
        box = [px + 2, py + 2, 220, 240]
        k.x(self.env, "mousemove", px, py)
        time.sleep(0.3)
        before = k.grab(self.env, shot + "-before.png", box)
        k.x(self.env, "click", 3)
        s.wait_for(f"return window.__menus.count > {seen}", 30)
        deadline = time.time() + (30 if menu_expected else 1.0)
        while True:
            after = k.grab(self.env, shot + "-after.png", box)
            # A menu is a box of bright text: many pixels far off what was there. Faint changes
            # of the page's own (a glow's dither) are not one.
            changed = k.strongly_differing_pixels(before, after) > 200
            if changed or time.time() > deadline:
                break
            time.sleep(0.2)
        k.x(self.env, "key", "Escape")
        time.sleep(0.3)
        return changed

    def test_01_no_menu_outside_text_fields(self):
        s = self.session
        s.run("window.__before = 'kept';")
        for left, top in ((120, 300), (640, 520), (900, 120)):
            self.assertFalse(self.right_click_changes(left, top, f"menu-none-{left}-{top}", False),
                             (left, top))
        self.assertEqual(s.run("return window.__before"), "kept")

    def test_02_text_field_menu_has_the_editing_items(self):
        s = self.session
        s.run("const f = document.createElement('input'); f.id = 'probe'; f.value = 'some text';"
              "Object.assign(f.style, {position: 'fixed', left: '100px', top: '560px',"
              " width: '200px', zIndex: 99999});"
              "document.body.appendChild(f); f.focus(); f.select();")
        self.assertTrue(self.right_click_changes(150, 570, "menu-text-field", True))
        s.run("document.getElementById('probe').remove()")

    def test_03_reload_keys_do_nothing(self):
        s = self.session
        s.run("window.__mark = 'still here';")
        k.x(self.env, "windowfocus", "--sync", self.window, check=False)
        for key in ("F5", "ctrl+r", "ctrl+shift+r", "shift+F5", "ctrl+F5"):
            k.x(self.env, "key", key)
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
        count = k.strongly_differing_pixels(drawn[first:end], fresh[first:end])
        if count > noise:
            found.append((os.path.basename(row["key"]), count))
    return found


class LargeFolderDrawing(k.KorvelWindow):
    """10,000 real clips through the dialog; after wheel bursts and keyboard scrolling the list
    on screen is the list of the page, and a click ticks the row drawn under the pointer."""

    name = "large"

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(k.WORK, "large-folder", "clips")
        k.make_clips(cls.folder, CLIPS)
        cls.start_window()
        s = cls.session
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", cls.folder, cls.env, folder=True)
        s.wait_for("return document.querySelector('header') &&"
                   " document.querySelector('header').innerText.includes('· %d tệp')" % CLIPS, 600)
        # The columns come a few frames after the header counts the files.
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length > 0", 60)
        s.run(NO_TOOLTIPS)

    def grid_box(self):
        left, top, width, height = self.session.run(GRID_BOX)
        sx, sy = self.screen_point(left, top)
        # Leave out the scroll bar at the right, which is drawn by its own rules.
        return [sx, sy, width - 16, height]

    def assertDrawnAsThePage(self, shot):
        """The list on screen now, against the same list painted again from nothing."""
        box = self.grid_box()
        grid_top = self.session.run(GRID_BOX)[1]
        # Let the scroll come to rest. The row under a resting pointer takes its hover look only
        # when the pointer next moves (pointer events are off while the list scrolls), as a
        # repaint from nothing would give it: nudge the pointer as a hand on the mouse would.
        # Stale pixels stay whatever is waited for; this waits only for the page.
        self.session.run_async(SETTLED)
        k.x(self.env, "mousemove_relative", "--", 1, 0)
        self.session.run_async(SETTLED)
        drawn = k.grab_at_rest(self.env, shot + "-drawn.png", box)
        rows = self.session.run(VISIBLE_ROWS)
        self.session.run_async(REPAINT_LIST)
        self.session.run_async(SETTLED)
        fresh = k.grab_at_rest(self.env, shot + "-repainted.png", box)
        self.assertEqual(self.session.run(VISIBLE_ROWS), rows, "the repaint moved the rows")
        wrong = rows_drawn_otherwise(rows, grid_top, drawn, fresh)
        self.assertEqual(wrong, [], f"{shot}: rows drawn otherwise than the page's rows "
                                    f"{rows[0]['key']} .. {rows[-1]['key']} (lines differing: "
                                    f"{len(k.differing_lines(drawn, fresh))})")
        return rows

    def wheel(self, bursts, pointer_row=3):
        rows = self.session.run(VISIBLE_ROWS)
        row = rows[min(pointer_row, len(rows) - 1)]
        px, py = self.screen_point((row["left"] + row["right"]) / 2, (row["top"] + row["bottom"]) / 2)
        k.x(self.env, "mousemove", px, py)
        for button, clicks in bursts:
            k.x(self.env, "click", "--repeat", clicks, "--delay", 4, button)
            time.sleep(0.05)

    def test_01_every_clip_listed_in_order(self):
        s = self.session
        self.assertIn("· %d tệp" % CLIPS, s.run("return document.querySelector('header').innerText"))
        self.assertEqual(s.run(VISIBLE_ROWS)[0]["key"], os.path.join(self.folder, "clip 00000.mp4"))
        self.assertDrawnAsThePage("top")

    def test_02_wheel_bursts_down_and_up(self):
        self.wheel([(5, 40), (5, 7), (5, 90), (4, 13), (5, 60), (5, 3)])
        rows = self.assertDrawnAsThePage("wheel-down")
        self.assertGreater(rows[0]["key"], os.path.join(self.folder, "clip 00050.mp4"))
        self.wheel([(4, 25), (5, 2), (4, 50), (5, 30)])
        self.assertDrawnAsThePage("wheel-mixed")

    def test_03_keyboard_scrolling(self):
        s = self.session
        rows = s.run(VISIBLE_ROWS)
        s.run("document.querySelector('[role=\"row\"][data-key=%s]').focus()" % json.dumps(rows[2]["key"]))
        for key in ["\ue00f"] * 6 + ["\ue015"] * 5 + ["\ue00e"] * 2:  # PageDown, ArrowDown, PageUp
            s.press_key(key)
        self.assertDrawnAsThePage("keys-paging")
        s.press_key("\ue010")  # End
        rows = self.assertDrawnAsThePage("keys-end")
        self.assertEqual(rows[-1]["key"], os.path.join(self.folder, "clip %05d.mp4" % (CLIPS - 1)))
        s.press_key("\ue011")  # Home
        self.assertDrawnAsThePage("keys-home")

    def test_04_a_click_ticks_the_row_drawn_under_the_pointer(self):
        self.wheel([(5, 120), (5, 45), (4, 9)])
        rows = self.assertDrawnAsThePage("before-click")
        target = rows[len(rows) // 2]
        px, py = self.screen_point(target["left"] + 120, (target["top"] + target["bottom"]) / 2)
        k.x(self.env, "mousemove", px, py, "click", 1)
        was = {r["key"]: r["ticked"] for r in rows}
        deadline = time.time() + 30
        while True:  # until the click has ticked (or unticked) some row
            after = {r["key"]: r["ticked"] for r in self.session.run(VISIBLE_ROWS)}
            changed = [key for key, ticked in after.items() if ticked != was.get(key, ticked)]
            if changed or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(changed, [target["key"]])
        self.assertDrawnAsThePage("after-click")


class DialogFlowsRepeated(k.KorvelWindow):
    """The dialog, drop and read flows many times in one run, with idle spells between them
    (the crash that was seen came while idle after a dialog); the program must stay up and its
    log quiet. Meant above all for the sanitizer build (make test-e2e-asan)."""

    name = "flows"
    # e2e/run-sanitized asks for more.
    ROUNDS = int(os.environ.get("KORVEL_E2E_FLOW_ROUNDS", "4"))

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(k.WORK, "flows-media")
        os.makedirs(cls.folder)
        cls.clips = []
        for i in range(cls.ROUNDS * 2):
            path = os.path.join(cls.folder, "take %d.mp4" % i)
            if i == 0:
                k.make_clip(path, "Take")
            else:
                shutil.copyfile(cls.clips[0], path)
            cls.clips.append(path)
        cls.start_window()

    def listed(self):
        """Every listed path: the list draws only the rows near its view, so it is walked
        through from top to bottom."""
        return self.session.run_async(k.LISTED_KEYS)

    def wait_listed(self, path, shot, timeout=30):
        """Waits for path to be listed, keeping what the screen and the log show when it is
        not."""
        deadline = time.time() + timeout
        try:
            while path not in self.listed():
                if time.time() > deadline:
                    raise AssertionError("%s is not listed" % path)
                time.sleep(0.3)
        except (AssertionError, RuntimeError) as error:
            png = os.path.join(k.ARTIFACTS, shot)
            subprocess.run(["import", "-window", "root", png], env=self.env, check=False)
            raise AssertionError("%s (screen: %s; log ends: %s)"
                                 % (error, png, self.driver.text()[-2000:])) from None

    def test_01_dialog_drop_and_read_again_and_again(self):
        s = self.session
        for round_ in range(self.ROUNDS):
            dialog_clip, dropped_clip = self.clips[2 * round_], self.clips[2 * round_ + 1]
            if round_ == 0:
                s.point_and_click("//main//button[normalize-space()='Thêm tệp']")
            else:
                s.point_and_click("//header//button[normalize-space()='Thêm tệp']")
            k.choose_in_dialog("Chọn tệp video", dialog_clip, self.env)
            self.wait_listed(dialog_clip, "flows-dialog-%d.png" % round_)
            # Idle with the page's last reply answered: the script context of that reply is let
            # go by WebKit after a while of no use.
            time.sleep(12 if round_ == 0 else 2)
            k.drop_on_window([dropped_clip], self.env,
                             lambda: self.wait_listed(dropped_clip, "flows-drop-%d.png" % round_))
            # A cancelled dialog answers too.
            s.run("window.__cancelled = null; window.__KORVEL_IPC__.invoke('plugin:dialog|open',"
                  " JSON.stringify({title: 'Cancel me'})).then(r => { window.__cancelled = r; });")
            dialog = k.wait_for_x_window("Cancel me", self.env)
            k.x(self.env, "windowfocus", "--sync", dialog)
            k.x(self.env, "key", "Escape")
            self.assertEqual(json.loads(s.wait_for("return window.__cancelled")), {"ok": None})
        time.sleep(12)
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": k.VERSION})
        self.assertEqual(sorted(self.listed()), sorted(self.clips))
        self.assertQuietLog()

    def test_02_accepting_a_file_leaves_gtk_quiet(self):
        # The chooser opens in a folder, not on GTK's Recent list, where Ctrl+L gave the key's
        # release to a location entry not yet realized.
        self.assertNotIn(GTK_EVENT_ASSERTION, self.driver.text())

    def test_03_many_calls_at_once_answered_from_the_workers(self):
        # Hundreds of calls in flight at once, answered on the command workers (reads, scans,
        # refused arguments) and on the main thread (the version), each reply holding WebKit's
        # script context of its message; between the bursts the program idles long enough for
        # WebKit to let an unused script context go.
        s = self.session
        clips = self.clips[:4]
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
                    self.assertEqual(answer["ok"], k.VERSION)
            time.sleep(12 if round_ < 2 else 2)
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": k.VERSION})
        self.assertQuietLog()


class WebProcessEnd(k.KorvelWindow):
    """A page whose web process crashes is logged and loaded again, not left as an empty window."""

    name = "crash"

    def test_01_a_crashed_page_is_logged_and_loaded_again(self):
        korvel = [p for p in k.child_pids(self.driver.process.pid, "korvel")]
        self.assertEqual(len(korvel), 1)
        web = k.child_pids(korvel[0], "WebKitWebProces")  # the kernel keeps 15 characters
        self.assertTrue(web)
        for pid in web:  # the page's, and any spare one WebKit keeps ready
            os.kill(pid, signal.SIGKILL)
        deadline = time.time() + 60
        line = "The page's web process ended; loading the page again reason=crashed"
        while time.time() < deadline and line not in self.driver.text():
            time.sleep(0.2)
        self.assertIn(line, self.driver.text())
        # A new web process serves the page again, in the same window.
        while time.time() < deadline and not [p for p in k.child_pids(korvel[0], "WebKitWebProces")
                                              if p not in web]:
            time.sleep(0.2)
        self.assertTrue([p for p in k.child_pids(korvel[0], "WebKitWebProces") if p not in web])
        self.assertEqual(k.wait_for_x_window("Korvel", self.env), self.window)


if __name__ == "__main__":
    k.main(module=__name__)
