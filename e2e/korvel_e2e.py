"""End-to-end tests of korvel in the real window: start-up and the FFmpeg check, the window and
the shell's channel, the file list and the properties pane, the update prompts, groups and the
save flow, on real files.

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
import harness as k  # noqa: E402


class Startup(unittest.TestCase):
    """Start-up order and the FFmpeg check, seen from outside: log lines and exit status."""

    def start(self, name, ffmpeg_script=None, real_ffmpeg=False, **env):
        binary = k.install_korvel(os.path.join(k.WORK, name), ffmpeg_script, real_ffmpeg)
        return binary, subprocess.Popen([binary], env=k.korvel_env(**env), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def finished(self, process):
        out, err = process.communicate(timeout=30)
        return process.returncode, self.after_drawing_mode(out.splitlines()), err

    def after_drawing_mode(self, lines):
        """The lines after the first, which names the window's drawing mode (it depends on the
        machine's GPU); no lines when nothing is logged."""
        if not lines:
            return lines
        self.assertTrue(k.without_time(lines[0]).startswith(
            " INFO web view drawing mode chosen mode="), lines)
        return lines[1:]

    def test_gpl_ffmpeg_ends_the_program(self):
        _, process = self.start("gpl", k.GPL_FFMPEG, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = ("Bộ xử lý video không hợp lệ: Bundled ffmpeg has banned build feature "
                   "'enable-gpl'. Expected LGPL build (no GPL/nonfree flags).")
        self.assertEqual([k.without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_missing_ffmpeg_ends_the_program(self):
        _, process = self.start("none", None, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = "Không tìm thấy bộ xử lý video. Cài đặt lại ứng dụng để khắc phục."
        self.assertEqual([k.without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_good_ffmpeg_keeps_running_with_colour(self):
        real = k.real_ffmpeg_built()
        binary, process = self.start("good", k.GOOD_FFMPEG, real_ffmpeg=real)
        try:
            lines = [process.stdout.readline() for _ in range(3)]
            time.sleep(1)
            self.assertIsNone(process.poll(), "korvel ended after a good FFmpeg")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=10)
        plain = [re.sub(r"\x1b\[[0-9;]*m", "", line.rstrip("\n")) for line in lines]
        plain = self.after_drawing_mode(plain)
        self.assertEqual([k.without_time(line) for line in plain], [
            " INFO Korvel starting version=1.1.6",
            " INFO FFmpeg LGPL build verified path=" +
            os.path.join(os.path.dirname(binary), "binaries", "ffmpeg"),
        ])
        self.assertTrue(all("\x1b[" in line for line in lines), lines)

    def test_splash_is_drawn_first_dark_and_gives_way_to_the_pages_own(self):
        """The window draws the splash itself while the web engine starts, dark, and hands over
        once the page has painted its own. A theme file that an older version kept beside the
        page's storage (light here) changes nothing."""
        home = os.path.join(k.WORK, "splash-home")
        data = os.path.join(home, "data", "com.quorvane.korvel")
        os.makedirs(data)
        with open(os.path.join(data, "window-theme"), "w") as f:
            f.write("light")
        real = k.real_ffmpeg_built()
        _, process = self.start("splash", k.GOOD_FFMPEG, real_ffmpeg=real, HOME=home,
                                XDG_DATA_HOME=os.path.join(home, "data"), NO_COLOR="1",
                                KORVEL_LOG="info,korvel_lib::window=debug")
        lines = []

        def read_until(text):
            while not any(text in line for line in lines):
                lines.append(process.stdout.readline())
                self.assertNotEqual(lines[-1], "", lines)

        try:
            read_until("start-up splash drawn")
            box = [(k.SCREEN[0] - 1280) // 2, (k.SCREEN[1] - 800) // 2, 1280, 800]
            screen = k.grab(k.korvel_env(), "start-up-splash.png", box)
            grabbed = time.time()
            read_until("start-up splash handed over")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=10)
        handed = next(line for line in lines if "start-up splash handed over" in line)
        self.assertTrue(handed.rstrip().endswith("after=the page's splash painted"), handed)
        handed_at = k.logged_at(handed)
        # The page's own splash is dark too (its storage is empty): before the hand-over or
        # after it, the window is dark, with the splash drawn in its middle.
        dark = bytes([0x16, 0x18, 0x1c])
        self.assertEqual(screen[5][15:18], dark, "grabbed before the hand-over: %s" % (grabbed < handed_at))
        middle = [row[640 * 3:640 * 3 + 3] for row in screen]
        self.assertTrue(any(pixel != dark for pixel in middle), "no splash in the window")

    def test_empty_filter_logs_nothing(self):
        _, process = self.start("quiet", k.GPL_FFMPEG, KORVEL_LOG="")
        status, lines, err = self.finished(process)
        self.assertEqual(lines, [])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed", err)


class Window(k.KorvelWindow):
    """The window, the page and the shell's channel, through WebDriver."""

    name = "window"

    def test_01_splash_finishes_and_window_geometry(self):
        s = self.session
        self.assertTrue(s.run("return document.body.getAttribute('aria-busy') === null"))
        self.assertEqual(s.run("return document.title"), "Korvel")
        path = s.screenshot("window-after-start.png")
        subprocess.run(["import", "-window", "root", os.path.join(k.ARTIFACTS, "screen-after-start.png")],
                       env=k.korvel_env(), check=False)
        self.assertTrue(os.path.getsize(path) > 0)
        rect = s.call("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        self.assertEqual((rect["x"], rect["y"]),
                         ((k.SCREEN[0] - 1280) // 2, (k.SCREEN[1] - 800) // 2))
        smallest = s.call("POST", "/window/rect", {"width": 500, "height": 300})
        self.assertEqual((smallest["width"], smallest["height"]), (960, 600))
        s.call("POST", "/window/rect", {"width": 1280, "height": 800})

    def test_02_page_served_with_policy_and_nothing_else(self):
        s = self.session
        status, policy, body = s.run_async(
            "const done = arguments[0];"
            "fetch('/index.html').then(async r => done([r.status,"
            " r.headers.get('content-security-policy'), await r.text()]));")
        self.assertEqual(status, 200)
        self.assertEqual(body, k.dist_file("index.html").decode())
        self.assertEqual(policy, k.expected_policy())
        for path in ("/nope.js", "/", "/assets/", "/INDEX.HTML"):
            status, length = s.run_async(
                "const done = arguments[1];"
                "fetch(arguments[0]).then(async r => done([r.status, (await r.text()).length]));",
                path)
            self.assertEqual((status, length), (404, 0), path)

    def test_03_inline_script_is_blocked(self):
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

    def test_04_shell_operations_only_when_granted(self):
        s = self.session
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": k.VERSION})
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

    def test_05_unknown_commands_are_refused(self):
        for command in ("X", "korvel_scan_folde", "Korvel_scan_folder", "korvel_scan_folder "):
            self.assertEqual(self.session.invoke(command), {"err": f"Command {command} not found"})

    def test_06_native_commands_and_their_events(self):
        s = self.session
        folder = os.path.join(k.WORK, "media")
        os.makedirs(folder, exist_ok=True)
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

    def test_07_file_dialog(self):
        s = self.session
        folder = os.path.join(k.WORK, "picked")
        os.makedirs(folder, exist_ok=True)
        clip = os.path.join(folder, "clip.mp4")
        open(clip, "wb").close()
        s.run("window.__picked = null;"
              "window.__KORVEL_IPC__.invoke('plugin:dialog|open', JSON.stringify({title: 'Pick clips',"
              " multiple: true, filters: [{name: 'MP4', extensions: ['mp4', 'm4v', 'mov', 'm4b']}]}))"
              ".then(r => { window.__picked = r; });")
        k.choose_in_dialog("Pick clips", clip, k.korvel_env())
        picked = s.wait_for("return window.__picked")
        self.assertEqual(json.loads(picked), {"ok": [clip]})

    def test_08_dropped_files_arrive_with_their_paths(self):
        s = self.session
        folder = os.path.join(k.WORK, "drop", "Phim hè 2024")
        os.makedirs(folder, exist_ok=True)
        clip = os.path.join(k.WORK, "drop", "clip #1.MP4")
        open(clip, "wb").close()
        s.run("window.__drops = [];"
              "window.__KORVEL_IPC__.listen('korvel://drag-drop', p => window.__drops.push(p));")
        drops = k.drop_on_window([clip, folder], k.korvel_env(),
                               lambda: s.wait_for("return window.__drops.length && window.__drops"))
        self.assertEqual([json.loads(d) for d in drops],
                         [{"type": "drop", "paths": [clip, folder]}])

    def test_09_language_toggle_switches(self):
        s = self.session
        before = s.run("return document.querySelector('[aria-label=\"Change interface language\"]')"
                       " ? 'en' : 'vi'")
        target = "vi" if before == "en" else "en"
        s.click(f"//button[normalize-space()='{target.upper()}']")
        label = "Change interface language" if target == "en" else "Đổi ngôn ngữ giao diện"
        s.wait_for(f"return !!document.querySelector('[aria-label=\"{label}\"]')")
        stored = json.loads(s.run("return localStorage.getItem('korvel-locale-v1')"))
        self.assertEqual(stored["state"]["locale"], target)

    def test_10_theme_toggle_switches_and_survives_a_restart(self):
        s = self.session
        self.assertTrue(s.run("return document.documentElement.classList.contains('dark')"))
        s.click("//button[@aria-label='Sáng' or @aria-label='Light']")
        self.assertFalse(s.run("return document.documentElement.classList.contains('dark')"))
        self.assertEqual(s.run("return localStorage.getItem('qelm-theme-mode')"), "light")
        s.screenshot("window-light.png")

        # Closing is granted: the window goes, and the program with it.
        s.run("setTimeout(() => window.__KORVEL_IPC__.invoke('plugin:window|close', '{}'), 100);")
        time.sleep(1.5)
        s.end()
        again = k.Session(self.driver, self.binary)
        Window.session = again
        self.assertFalse(again.run("return document.documentElement.classList.contains('dark')"))
        self.wait_for_page(again)
        again.screenshot("window-light-after-restart.png")
        # The theme is the page's alone: the program keeps none of its own for the next start.
        theme = os.path.join(self.env["XDG_DATA_HOME"], "com.quorvane.korvel", "window-theme")
        self.assertFalse(os.path.exists(theme))


class FileList(k.KorvelWindow):
    """Real files through the real dialog and a real drop: the list, its ticks and the
    properties pane, in both themes and both languages."""

    TAGS = {"title": "Hoàng hôn trên sông Hàn", "subtitle": "Tập 1 — Đà Nẵng", "rating": 4,
            "tags": ["biển", "du lịch"], "year": "2024", "genre": "Tài liệu",
            "directors": "Lê Minh Anh"}

    name = "file-list"

    @classmethod
    def prepare(cls):
        # The folder's path is typed into the dialog: xdotool types non-ASCII letters unreliably
        # (it borrows a spare key code for each), so only the names inside are Vietnamese.
        cls.folder = os.path.join(cls.base, "Phim he 2024")
        os.makedirs(os.path.join(cls.folder, "thêm"))
        f = lambda *names: os.path.join(cls.folder, *names)
        cls.sunset = f("Hoàng hôn.mp4")
        k.make_clip(cls.sunset, "Bản nháp", comment="Quay bằng flycam")
        k.make_clip(f("B-roll.m4v"), "Cảnh phụ")
        k.make_clip(f("phỏng vấn.mov"), "Phỏng vấn", muxer="mov")
        k.make_clip(f("thêm", "cảnh quay 2.m4b"), "Cảnh quay 2")
        cls.huge = f("quá lớn.mp4")
        with open(cls.huge, "wb") as big:
            big.truncate(5 * 1024 ** 3)  # sparse: 5 GiB that take no room
        with open(f("ghi chú.txt"), "w") as note:
            note.write("not a video\n")
        # The title overwrites FFmpeg's; the comment stays as FFmpeg wrote it (ilst), subtitle,
        # rating, tags and director go to Xtra.
        answers = k.invoke_korvel(("korvel_trust_paths", {"paths": [cls.folder]}),
                                ("korvel_write_metadata",
                                 {"edits": [{"path": cls.sunset, "set": cls.TAGS}]}))
        assert answers[1]["ok"][0]["status"] == "Ok", answers
        cls.expected_paths = sorted(
            [cls.sunset, f("B-roll.m4v"), f("phỏng vấn.mov"), f("thêm", "cảnh quay 2.m4b"),
             cls.huge], key=lambda p: p.encode())
        cls.drops = os.path.join(cls.base, "drops")
        cls.season = os.path.join(cls.drops, "Season.01")  # a folder that looks like a file
        os.makedirs(cls.season)
        cls.note = os.path.join(cls.drops, "ghi chú")  # a file that looks like a folder
        with open(cls.note, "w") as note:
            note.write("x\n")

    def rows(self):
        return self.session.run(k.ROWS)

    def names(self):
        return [row["name"] for row in self.rows()]

    def text(self):
        return self.session.run("return document.querySelector('main').innerText")

    def tick(self, name):
        """A click on the row's own checkbox."""
        self.session.point_and_click(
            f"//input[@type='checkbox' and @aria-label='Tick để áp dụng cho {name}']"
            "/ancestor::label[1]")

    def wait_for_tooltip(self, text):
        self.session.wait_for("return [...document.querySelectorAll('[role=\"tooltip\"]')]"
                              f".some(t => t.textContent === {json.dumps(text)})")

    def look(self, theme, locale):
        self.session.set_look(theme, locale)

    def in_every_look(self, name, texts):
        """Screenshots in both themes and both languages; each must show the texts of its language
        and no untranslated key. Ends dark and in Vietnamese."""
        s = self.session
        s.run("document.activeElement && document.activeElement.blur()")
        for theme, locale in (("dark", "en"), ("light", "en"), ("light", "vi"), ("dark", "vi")):
            self.look(theme, locale)
            s.hover("header")  # no row hovered, no tooltip open
            time.sleep(0.5)
            body = s.run("return document.body.innerText")
            for text in texts[locale]:
                self.assertIn(text, body, f"{theme}/{locale}")
            self.assertEqual(k.RAW_TEXT.findall(body), [], f"{theme}/{locale}")
            s.screenshot(f"{name}-{theme}-{locale}.png")

    def test_01_folder_from_the_dialog_lists_every_file_with_its_read_error(self):
        s = self.session
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", self.folder, self.env, folder=True)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 5")
        rows = self.rows()
        # Sorted by the bytes of the paths, the notes file left out, every new file ticked.
        self.assertEqual([r["path"] for r in rows], self.expected_paths)
        self.assertEqual([r["shown_path"] for r in rows], self.expected_paths)
        self.assertEqual([r["name"] for r in rows], [os.path.basename(p) for p in self.expected_paths])
        self.assertTrue(all(r["ticked"] and r["box"] for r in rows), rows)
        # Only the file too large to read carries the dot.
        self.assertEqual({r["name"]: r["dot"] for r in rows if r["dot"]}, {"quá lớn.mp4": "Lỗi đọc"})
        text = self.text()
        self.assertIn("Tệp\n5 tệp", text)
        self.assertIn("Thuộc tính\n25 chưa nhóm", text)
        # Several files loaded: the pane names the properties but shows no value.
        self.assertEqual(set(s.run(k.PROPERTY_VALUES).values()), {None})

        s.hover('[role="row"] [role="img"][aria-label="Lỗi đọc"]')
        self.wait_for_tooltip("Lỗi đọc: Tệp quá lớn (5368709120 byte). Giới hạn xử lý là 4 GB.")
        s.screenshot("files-read-error-tooltip.png")

    def test_02_one_ticked_file_in_both_themes_and_languages(self):
        s = self.session
        s.point_and_click("//input[@aria-label='Tick / bỏ tick tất cả tệp']/ancestor::label[1]")
        self.assertEqual([r["ticked"] for r in self.rows()], [False] * 5)
        self.assertIn("Tệp\n5 tệp", self.text())
        self.assertEqual(s.run("return document.querySelector('[aria-label=\"Gỡ 0 tệp đã chọn\"]')"
                               ".disabled"), True)
        self.tick("Hoàng hôn.mp4")
        self.assertEqual([r["name"] for r in self.rows() if r["ticked"]], ["Hoàng hôn.mp4"])
        self.assertIn("Tệp\n1 / 5 đã chọn", self.text())
        self.assertTrue(s.run("return document.querySelector("
                              "'input[aria-label=\"Tick / bỏ tick tất cả tệp\"]').indeterminate"))
        s.point_and_click("//*[@data-field='title']")  # the selected property, with its accent look
        self.in_every_look("list-one-ticked", {
            "vi": ["1 / 5 đã chọn", "Thuộc tính", "25 chưa nhóm", "MÔ TẢ", "Thêm thư mục"],
            "en": ["1 / 5 selected", "Files", "Properties", "25 ungrouped", "DESCRIPTION",
                   "Add folder"]})

    def test_03_delete_removes_the_ticked_files_else_the_focused_one(self):
        s = self.session
        self.tick("B-roll.m4v")
        self.tick("phỏng vấn.mov")
        self.tick("Hoàng hôn.mp4")  # unticked again
        self.assertIn("2 / 5 đã chọn", self.text())
        # Delete with ticks removes exactly the ticked files, even from another row's focus.
        s.run("document.querySelector('[role=\"row\"][data-key=\"%s\"]').focus()" % self.huge)
        s.press_key("\ue017")
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 3")
        self.assertEqual(self.names(), ["Hoàng hôn.mp4", "quá lớn.mp4", "cảnh quay 2.m4b"])
        self.assertEqual([r["ticked"] for r in self.rows()], [False] * 3)
        # With nothing ticked, Backspace removes the focused row's file.
        s.run("document.querySelector('[role=\"row\"][data-key=\"%s\"]').focus()" % self.huge)
        s.press_key("\ue003")
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 2")
        self.assertEqual(self.names(), ["Hoàng hôn.mp4", "cảnh quay 2.m4b"])
        # A press on the row ticks it; the header's button removes the ticked files.
        s.point_and_click("//*[@role='row'][.//*[text()='cảnh quay 2.m4b']]"
                          "//*[contains(@class, 'text-ink-muted')]")  # its path text
        self.assertEqual([r["ticked"] for r in self.rows()], [False, True])
        s.point_and_click("//button[@aria-label='Gỡ 1 tệp đã chọn']")
        self.assertEqual(self.names(), ["Hoàng hôn.mp4"])
        self.assertIn("Tệp\n1 tệp", self.text())

    def test_04_one_listed_file_shows_its_values(self):
        values = self.session.run(k.PROPERTY_VALUES)
        shown = {field: value for field, value in values.items() if value is not None}
        self.assertEqual(shown, {
            "title": "Hoàng hôn trên sông Hàn",      # ilst, written by korvel
            "subtitle": "Tập 1 — Đà Nẵng",           # Xtra
            "rating": "★★★★",                        # Xtra, as stars
            "tags": "biển, du lịch",                  # Xtra, joined for the form
            "comments": "Quay bằng flycam",           # ilst, as FFmpeg wrote it
            "year": "2024",
            "genre": "Tài liệu",
            "directors": "Lê Minh Anh",               # Xtra
        })
        self.assertEqual(len(values), 25)
        self.session.point_and_click("//*[@data-field='subtitle']")
        self.in_every_look("one-file-values", {
            "vi": ["Hoàng hôn trên sông Hàn", "Tập 1 — Đà Nẵng", "★★★★", "1 tệp", "NGUỒN GỐC"],
            "en": ["Hoàng hôn trên sông Hàn", "biển, du lịch", "★★★★", "1 files", "ORIGIN"]})

    def test_05_drop_reads_a_folder_named_like_a_file_then_scans_a_file_and_fails(self):
        s = self.session
        # Season.01 counts as a file and is read (an error); "ghi chú" counts as a folder and is
        # scanned after it (a failure of the whole load).
        k.drop_on_window([self.season, self.note], self.env,
                       lambda: s.wait_for("return document.querySelector('[role=\"alert\"]')", 20))
        rows = self.rows()
        self.assertEqual([(r["name"], r["ticked"], r["dot"]) for r in rows],
                         [("Hoàng hôn.mp4", False, None), ("Season.01", True, "Lỗi đọc")])
        alert = s.run("return document.querySelector('[role=\"alert\"]').innerText").strip()
        self.assertEqual(alert, "Không nạp được nguồn\nĐường dẫn không phải thư mục: " + self.note)
        # The load is over: the header's add buttons are back.
        self.assertEqual(s.run("return [...document.querySelectorAll('header button')]"
                               ".filter(b => !b.disabled).map(b => b.textContent)"
                               ".filter(t => t.startsWith('Thêm'))"), ["Thêm tệp", "Thêm thư mục"])
        s.hover(f'[role="row"][data-key="{self.season}"] [role="img"]')
        self.wait_for_tooltip("Lỗi đọc: Lỗi đọc file: Is a directory (os error 21)")
        s.screenshot("drop-read-error-and-scan-error-dark-vi.png")
        self.in_every_look("scan-error", {
            "vi": ["Không nạp được nguồn", "1 / 2 đã chọn"],
            "en": ["Failed to load source", "1 / 2 selected"]})


class WindowUpdatePrompts(k.KorvelWindow):
    """The channel's and the updater's prompts in the real webview: its Ed25519 verification, the
    update error dialog of a start without an update service, and no bell without a root key."""

    # RFC 8032, section 7.1, test 2: a one-byte message.
    PUBLIC = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"
    MESSAGE = "72"
    SIGNATURE = ("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                 "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")

    name = "prompts"
    update_check_fails = False  # its dialog is what test_02 looks at

    def test_01_webview_verifies_ed25519(self):
        verify = (
            "const [pub, msg, sig, done] = arguments;"
            "const hex = (h) => Uint8Array.from(h.match(/../g), (b) => parseInt(b, 16));"
            "crypto.subtle.importKey('raw', hex(pub), {name: 'Ed25519'}, false, ['verify'])"
            ".then((key) => Promise.all([crypto.subtle.verify('Ed25519', key, hex(sig), hex(msg)),"
            " crypto.subtle.verify('Ed25519', key, hex(sig), hex('73'))]))"
            ".then(done, (e) => done(String(e)));")
        self.assertEqual(self.session.run_async(verify, self.PUBLIC, self.MESSAGE, self.SIGNATURE), [True, False])

    def test_02_failed_start_up_check_shows_the_error_dialog_and_later_hides_it(self):
        s = self.session
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Cập nhật gặp lỗi'", timeout=60)
        body = s.run("return document.querySelector('[aria-labelledby=update-modal-title]').innerText")
        self.assertIn("Không kiểm tra/tải được bản cập nhật. Thử lại sau.", body)
        s.screenshot("update-error-real-window.png")
        # Without a root key the channel is off and, with no update offered, there is no bell.
        self.assertEqual(s.run("return document.querySelectorAll('[data-testid=notification-bell]').length"), 0)
        s.put_away_update_prompt()
        s.wait_for("return document.getElementById('update-modal-title') === null")

class Groups(k.KorvelWindow):
    """Real pointer drags into groups in the real window, a value, and the group run written into
    the ticked files on disk; the groups pane and the presets popover in every look."""

    name = "groups"

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Nhom 2024")
        os.makedirs(cls.folder)
        cls.clips = [os.path.join(cls.folder, name) for name in ("a.mp4", "b.mp4", "c.mp4")]
        for clip, title in zip(cls.clips, ("Một", "Hai", "Ba")):
            k.make_clip(clip, title, comment="cũ")

    def element(self, css):
        """The WebDriver reference of the first element css finds."""
        return self.session.call("POST", "/element", {"using": "css selector", "value": css})

    def drag(self, source_css, target_css):
        """Presses on the source, travels to the target, and lets go once it shows the drag."""
        s = self.session
        pointer = lambda *actions: s.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": list(actions)}]})
        for css in (source_css, target_css):
            # The columns appear a frame apart once the first files are listed.
            s.wait_for(f"return !!document.querySelector({json.dumps(css)})")
            s.run("document.querySelector(arguments[0]).scrollIntoView({block: 'nearest'})", css)
        source, target = self.element(source_css), self.element(target_css)
        pointer({"type": "pointerMove", "duration": 0, "origin": source, "x": 0, "y": 0},
                {"type": "pointerDown", "button": 0},
                {"type": "pointerMove", "duration": 100, "origin": source, "x": 10, "y": 6})
        s.wait_for("return !!document.querySelector('[data-testid=\"drag-preview\"]')")
        pointer({"type": "pointerMove", "duration": 300, "origin": target, "x": 0, "y": 0})
        s.wait_for(f"return !!document.querySelector({json.dumps(target_css)}).closest('[data-drop]')")
        pointer({"type": "pointerUp", "button": 0})
        s.call("DELETE", "/actions")
        s.wait_for("return !document.querySelector('[data-testid=\"drag-preview\"]')")

    def cards(self):
        return self.session.run("return [...document.querySelectorAll('[data-group-id]')].map(c => "
                                "[c.getAttribute('aria-label'), [...c.querySelectorAll('.group\\\\/chip')]"
                                ".map(x => x.innerText.trim())])")

    def wait_for_text(self, text, timeout=20):
        self.session.wait_for(f"return document.body.innerText.includes({json.dumps(text)})", timeout)

    def look(self, theme, locale):
        self.session.set_look(theme, locale)

    def test_01_drag_title_and_comments_into_a_group_and_apply_to_two_of_three_files(self):
        s = self.session
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", self.folder, self.env, folder=True)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 3")

        self.drag("[data-field='title']", "[data-new-group-target]")
        self.wait_for_text('Đã tạo nhóm mới với "Title"')
        self.drag("[data-field='comments']", "[data-group-id]")
        self.assertEqual(self.cards(), [["Nhóm mới", ["Title", "Comments"]]])
        self.assertFalse(s.run("return !!document.querySelector('[data-field=\"title\"], "
                               "[data-field=\"comments\"]')"))

        field = next(iter(self.element("[data-group-id] input").values()))
        s.call("POST", f"/element/{field}/value", {"text": "Chuyến đi Đà Lạt"})
        s.point_and_click("//input[@type='checkbox' and @aria-label='Tick để áp dụng cho b.mp4']"
                          "/ancestor::label[1]")
        run = "//section[@aria-label='Nhóm']//button[normalize-space()='Áp dụng tất cả nhóm cho 2 tệp']"
        s.wait_for("return !document.evaluate(" + json.dumps(run) +
                   ", document, null, 9, null).singleNodeValue.disabled")
        s.point_and_click(run)
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Áp dụng tất cả nhóm cho 2 tệp']")
        self.wait_for_text("Đã ghi 2 trường vào 2 tệp", 60)

        for clip in (self.clips[0], self.clips[2]):
            self.assertEqual(k.read_back_tags(clip), {
                "exiftool": ("Chuyến đi Đà Lạt", "Chuyến đi Đà Lạt"),
                "mutagen": (["Chuyến đi Đà Lạt"], ["Chuyến đi Đà Lạt"])}, clip)
        self.assertEqual(k.read_back_tags(self.clips[1]),
                         {"exiftool": ("Hai", "cũ"), "mutagen": (["Hai"], ["cũ"])})
        # The list holds the files as written, with the ticks as they were.
        ticks = s.run("return [...document.querySelectorAll('[role=\"grid\"] input[type=checkbox]')]"
                      ".map(b => b.checked)")
        self.assertEqual(ticks, [True, False, True])
        # The save's results stay up until closed.
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Đóng']")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")

    def test_02_groups_pane_and_presets_popover_in_every_look(self):
        s = self.session
        s.point_and_click("//section[@aria-label='Nhóm']//button[normalize-space()='Tạo nhóm mới']")
        self.drag("[data-field='rating']", "[data-group-id]:last-child")
        s.point_and_click("//*[@role='group' and @aria-label='Nhóm mới 2']//button[@aria-label='4 sao']")
        for theme, locale in (("dark", "en"), ("light", "en"), ("light", "vi"), ("dark", "vi")):
            self.look(theme, locale)
            s.hover("header")
            time.sleep(0.5)
            body = s.run("return document.body.innerText")
            self.assertIn("Nhóm mới 2", body)  # named when it was made, in Vietnamese
            self.assertIn("Tạo nhóm mới" if locale == "vi" else "Create new group", body)
            self.assertIn("2 nhóm" if locale == "vi" else "2 groups", body)
            self.assertEqual(re.findall(r"\b(?:groups|presets|group-card|new-group|value|rating)"
                                        r"\.[a-z][a-z-]+\b|\{[a-z]+\}", body), [], f"{theme}/{locale}")
            s.screenshot(f"e2e-groups-pane-{theme}-{locale}.png")
            trigger = ("//section[@aria-label='Nhóm' or @aria-label='Groups']//button[.//span["
                       "normalize-space()='Mẫu' or normalize-space()='Templates' or "
                       "normalize-space()='Template 1']]")
            s.point_and_click(trigger)
            s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
            if theme == "dark" and locale == "en":
                save = "//*[@role='dialog']//button[normalize-space()='Save current as template']"
                s.point_and_click(save)
                s.wait_for("return !!document.querySelector('[role=\"dialog\"] input')")
                s.point_and_click("//*[@role='dialog']//button[normalize-space()='Save']")
                self.wait_for_text('Saved template "Template 1"')
            self.wait_for_text("Template 1")
            s.screenshot(f"e2e-presets-popover-{theme}-{locale}.png")
            s.press_key("\ue00c")  # Escape
            time.sleep(0.3)
            if s.run("return !!document.querySelector('[role=\"dialog\"]')"):
                s.press_key("\ue00c")
            s.wait_for("return !document.querySelector('[role=\"dialog\"]')")
        stored = s.run("return JSON.parse(localStorage.getItem('korvel-groups-v1'))")
        self.assertEqual(list(stored["state"]), ["presets"])
        self.assertEqual([p["name"] for p in stored["state"]["presets"]], ["Template 1"])


class SaveFlow(k.KorvelWindow):
    """A value given to Title through a group, written into two ticked files of three: in place
    with a rename from the title, then into copies; read back with exiftool and mutagen."""

    TITLES = {"Bãi biển.mp4": "Bãi biển", "clip-2.mp4": "Clip hai", "clip-3.mp4": "Clip ba"}

    name = "save-flow"

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Save flow")  # typed into the dialog: ASCII only
        os.makedirs(cls.folder)
        for name, title in cls.TITLES.items():
            k.make_clip(os.path.join(cls.folder, name), title)

    def rows(self):
        return self.session.run(k.ROWS)

    def on_disk(self):
        return sorted(os.listdir(self.folder))

    def element(self, xpath):
        found = self.session.call("POST", "/element", {"using": "xpath", "value": xpath})
        return next(iter(found.values()))

    def type_into(self, xpath, text):
        element = self.element(xpath)
        # The old text selected, then keystrokes over it, as a user's would be.
        self.session.run("arguments[0].focus(); arguments[0].select();",
                         {"element-6066-11e4-a52e-4f735466cecf": element})
        self.session.call("POST", f"/element/{element}/value", {"text": text})
        time.sleep(0.3)

    def look(self, theme, locale):
        self.session.set_look(theme, locale)

    def dialog_text(self):
        return self.session.run("const d = document.querySelector('[role=\"dialog\"]');"
                                "return d ? d.innerText : null")

    def open_options(self, run_label):
        self.session.point_and_click(f"//button[normalize-space()='{run_label}']")
        self.session.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        time.sleep(0.5)

    def apply_and_wait(self, run_label, done_title):
        s = self.session
        s.point_and_click(f"//*[@role='dialog']//button[normalize-space()='{run_label}']")
        s.wait_for("const d = document.querySelector('[role=\"dialog\"]');"
                   f"return d && d.innerText.includes({json.dumps(done_title)})", timeout=180)
        time.sleep(0.5)

    def test_01_overwrite_with_a_rename_from_the_title(self):
        s = self.session
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", self.folder, self.env, folder=True)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 3",
                   timeout=60)
        s.point_and_click("//input[@type='checkbox' and @aria-label='Tick để áp dụng cho clip-2.mp4']"
                          "/ancestor::label[1]")
        self.assertEqual([(r["name"], r["ticked"]) for r in self.rows()],
                         [("Bãi biển.mp4", True), ("clip-2.mp4", False), ("clip-3.mp4", True)])
        # The run starts from the groups pane; a build without it cannot save from the window.
        if not s.run("return [...document.querySelectorAll('button')]"
                     ".some(b => b.textContent.trim() === 'Tạo nhóm mới')"):
            self.skipTest("this build has no groups pane to start a save from")
        # A new group, Title pushed into it, and the value typed into its editor.
        s.point_and_click("//button[normalize-space()='Tạo nhóm mới']")
        s.point_and_click("//*[@data-field='title']//button[@aria-label='Thêm vào nhóm']")
        self.type_into("//input[@placeholder='Giá trị áp dụng cho tất cả thuộc tính trong nhóm']",
                       "Hoàng hôn Đà Nẵng")

        # The confirm dialog in every look, cancelled each time; the save in the last one.
        run_vi, run_en = "Áp dụng tất cả nhóm cho 2 tệp", "Apply all groups to 2 files"
        for theme, locale in (("light", "en"), ("dark", "en"), ("light", "vi"), ("dark", "vi")):
            self.look(theme, locale)
            self.open_options(run_en if locale == "en" else run_vi)
            s.point_and_click("//*[@role='dialog']//*[@role='tab' and ("
                              "normalize-space()='Từ tiêu đề' or normalize-space()='From title')]")
            text = self.dialog_text()
            self.assertIn("bai-bien.mp4", text)  # the first listed file's own title
            self.assertIn("Confirm save options" if locale == "en" else "Xác nhận tuỳ chọn ghi", text)
            s.screenshot(f"save-flow-options-{theme}-{locale}.png")
            if (theme, locale) != ("dark", "vi"):
                s.point_and_click("//*[@role='dialog']//button[normalize-space()='"
                                  + ("Cancel" if locale == "en" else "Huỷ") + "']")
                s.wait_for("return !document.querySelector('[role=\"dialog\"]')")
        self.apply_and_wait(run_vi, "Đã lưu thành công")
        text = self.dialog_text()
        self.assertIn("Hoàn tất 2 tệp:", text)
        self.assertIn("2 OK", text)
        s.screenshot("save-flow-results-dark-vi.png")
        s.press_key("\ue00c")  # Escape closes the finished save
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")

        renamed = ["hoang-hon-da-nang-2.mp4", "hoang-hon-da-nang.mp4"]
        self.assertEqual(self.on_disk(), ["clip-2.mp4"] + renamed)
        for name in renamed:
            path = os.path.join(self.folder, name)
            self.assertEqual(k.exiftool_title(path), "Hoàng hôn Đà Nẵng", name)
            self.assertEqual(k.mutagen_title(path), "Hoàng hôn Đà Nẵng", name)
        self.assertEqual(k.mutagen_title(os.path.join(self.folder, "clip-2.mp4")), "Clip hai")
        # The renamed files keep their places and ticks; which one took "-2" is the writer's race.
        s.wait_for("return [...document.querySelectorAll('[role=\"grid\"] [role=\"row\"]')]"
                   ".every(r => !r.dataset.key.includes('Bãi biển') && !r.dataset.key.includes('clip-3'))")
        rows = self.rows()
        self.assertEqual(rows[1]["name"], "clip-2.mp4")
        self.assertEqual(sorted([rows[0]["name"], rows[2]["name"]]), renamed)
        self.assertEqual([r["ticked"] for r in rows], [True, False, True])
        self.assertEqual([r["path"] for r in rows],
                         [os.path.join(self.folder, r["name"]) for r in rows])

    def test_02_copy_mode_leaves_the_listed_files_alone(self):
        s = self.session
        if not s.run("return !!document.querySelector("
                     "'input[placeholder=\"Giá trị áp dụng cho tất cả thuộc tính trong nhóm\"]')"):
            self.skipTest("no group was given a value: the groups pane is missing")
        before = {r["name"]: k.mutagen_title(os.path.join(self.folder, r["name"])) for r in self.rows()}
        self.type_into("//input[@placeholder='Value applied to all properties in the group' or "
                       "@placeholder='Giá trị áp dụng cho tất cả thuộc tính trong nhóm']", "Sông Hàn")
        self.look("light", "en")
        self.open_options("Apply all groups to 2 files")
        s.point_and_click("//*[@role='dialog']//*[@role='tab' and normalize-space()='Create copy']")
        s.point_and_click("//*[@role='dialog']//*[@role='tab' and normalize-space()='Keep']")
        self.assertIn('Example: "vlog.mp4" → "vlog-edited.mp4"', self.dialog_text())
        s.screenshot("save-flow-options-copy-light-en.png")
        self.apply_and_wait("Apply all groups to 2 files", "Saved successfully")
        s.screenshot("save-flow-results-light-en.png")
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Close']")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")

        rows = self.rows()
        copies = sorted(set(self.on_disk()) - {r["name"] for r in rows})
        ticked = [r["name"] for r in rows if r["ticked"]]
        self.assertEqual(copies, sorted(n.replace(".mp4", "-edited.mp4") for n in ticked))
        for name in copies:
            path = os.path.join(self.folder, name)
            self.assertEqual(k.exiftool_title(path), "Sông Hàn", name)
            self.assertEqual(k.mutagen_title(path), "Sông Hàn", name)
        # The list holds the same files, re-read and unchanged, and no copy.
        self.assertEqual({r["name"]: k.mutagen_title(os.path.join(self.folder, r["name"])) for r in rows},
                         before)
        self.assertEqual([r["ticked"] for r in rows], [True, False, True])
        self.look("dark", "vi")


if __name__ == "__main__":
    k.main(module=__name__)
