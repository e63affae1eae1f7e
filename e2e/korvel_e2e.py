"""End-to-end tests of korvel: the real program in a real window.

Starts Xvfb and WebKitWebDriver, runs korvel --automation from a folder of its own (so that its
binaries/ffmpeg can be a stand-in), and drives it with a tiny WebDriver client over HTTP.
Every run gets fresh data folders (the webview's local storage lives there).
"""

import argparse
import base64
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
ARTIFACTS = os.path.join(HERE, "artifacts")
VERSION = "1.1.6"
SCREEN = (1920, 1080)

BUILD = None  # set by main()
ENV = {}      # DISPLAY and the data folders, shared by every korvel started here
WORK = None   # the run's temporary folder

GOOD_FFMPEG = "#!/bin/sh\necho 'ffmpeg version 6.1 Copyright (c) the FFmpeg developers'\n" \
              "echo 'configuration: --disable-everything --enable-protocol=file'\n"
GPL_FFMPEG = "#!/bin/sh\necho 'ffmpeg version 6.1'\necho 'configuration: --enable-gpl --enable-libx264'\n"


# ---- processes ----

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
         "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + display


def install_korvel(folder, ffmpeg_script=None, real_ffmpeg=False):
    """A copy of korvel in folder, with binaries/ffmpeg as asked (none when neither is given)."""
    os.makedirs(os.path.join(folder, "binaries"), exist_ok=True)
    binary = os.path.join(folder, "korvel")
    shutil.copy2(os.path.join(BUILD, "bin", "korvel"), binary)
    ffmpeg = os.path.join(folder, "binaries", "ffmpeg")
    if real_ffmpeg:
        os.symlink(os.path.realpath(os.path.join(SOURCE, "binaries", "ffmpeg")), ffmpeg)
    elif ffmpeg_script is not None:
        with open(ffmpeg, "w") as f:
            f.write(ffmpeg_script)
        os.chmod(ffmpeg, 0o755)
    return binary


def korvel_env(**extra):
    env = dict(os.environ)
    env.update(ENV)
    env.pop("KORVEL_LOG", None)
    env.pop("NO_COLOR", None)
    env.update(extra)
    return env


def without_time(line):
    """A log line without its leading UTC time, which is checked on its own."""
    match = re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (.*)$", line)
    if not match:
        raise AssertionError(f"no UTC time at the start of {line!r}")
    return match.group(1)


class WebDriver:
    """Just the WebDriver calls these tests need."""

    def __init__(self, env):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                self.request("GET", "/status")
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            value = json.loads(error.read()).get("value", {})
            raise RuntimeError(f"{method} {path}: {value.get('error')}: {value.get('message')}")

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Session:
    def __init__(self, driver, binary):
        self.driver = driver
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "Korvel",
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        self.id = driver.request("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None):
        return self.driver.request(method, f"/session/{self.id}{path}", body)

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, command, args=None):
        """The envelope the page's bridge receives, as a Python value."""
        reply = self.run_async(
            "const done = arguments[arguments.length - 1];"
            "window.__KORVEL_IPC__.invoke(arguments[0], arguments[1]).then(done);",
            command, json.dumps(args if args is not None else {}))
        return json.loads(reply)

    def wait_for(self, script, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.run(script)
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for: {script}")

    def click(self, xpath):
        element = self.call("POST", "/element", {"using": "xpath", "value": xpath})
        element_id = next(iter(element.values()))
        self.call("POST", f"/element/{element_id}/click", {})
        time.sleep(0.5)

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", "/screenshot")))
        return path

    def end(self):
        try:
            self.driver.request("DELETE", f"/session/{self.id}", timeout=20)
        except (RuntimeError, OSError):
            pass  # the window may have closed itself


def dist_file(name):
    with open(os.path.join(SOURCE, "ui", "dist", name), "rb") as f:
        return f.read()


def expected_policy():
    bundle = [n for n in os.listdir(os.path.join(SOURCE, "ui", "dist", "assets")) if n.endswith(".js")]
    hashes = ["'sha256-" + base64.b64encode(hashlib.sha256(dist_file(name)).digest()).decode() + "'"
              for name in ("assets/" + bundle[0], "splash-boot.js")]
    return ("default-src 'self'; script-src 'self' " + " ".join(hashes) +
            "; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc: http://ipc.localhost; "
            "img-src 'self' data: blob: asset: http://asset.localhost; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'")


# ---- tests ----

class Startup(unittest.TestCase):
    """Start-up order and the FFmpeg check, seen from outside: log lines and exit status."""

    def start(self, name, ffmpeg_script=None, real_ffmpeg=False, **env):
        binary = install_korvel(os.path.join(WORK, name), ffmpeg_script, real_ffmpeg)
        return binary, subprocess.Popen([binary], env=korvel_env(**env), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def finished(self, process):
        out, err = process.communicate(timeout=30)
        return process.returncode, out.splitlines(), err

    def test_gpl_ffmpeg_ends_the_program(self):
        _, process = self.start("gpl", GPL_FFMPEG, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = ("Bộ xử lý video không hợp lệ: Bundled ffmpeg has banned build feature "
                   "'enable-gpl'. Expected LGPL build (no GPL/nonfree flags).")
        self.assertEqual([without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_missing_ffmpeg_ends_the_program(self):
        _, process = self.start("none", None, NO_COLOR="1")
        status, lines, err = self.finished(process)
        message = "Không tìm thấy bộ xử lý video. Cài đặt lại ứng dụng để khắc phục."
        self.assertEqual([without_time(line) for line in lines], [
            " INFO Korvel starting version=1.1.6",
            "ERROR FFmpeg LGPL assertion failed — aborting error=" + message,
        ])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed: " + message, err)

    def test_good_ffmpeg_keeps_running_with_colour(self):
        real = os.access(os.path.join(SOURCE, "binaries", "ffmpeg"), os.X_OK)
        binary, process = self.start("good", GOOD_FFMPEG, real_ffmpeg=real)
        try:
            lines = [process.stdout.readline() for _ in range(2)]
            time.sleep(1)
            self.assertIsNone(process.poll(), "korvel ended after a good FFmpeg")
        finally:
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=10)
        plain = [re.sub(r"\x1b\[[0-9;]*m", "", line.rstrip("\n")) for line in lines]
        self.assertEqual([without_time(line) for line in plain], [
            " INFO Korvel starting version=1.1.6",
            " INFO FFmpeg LGPL build verified path=" +
            os.path.join(os.path.dirname(binary), "binaries", "ffmpeg"),
        ])
        self.assertTrue(all("\x1b[" in line for line in lines), lines)

    def test_empty_filter_logs_nothing(self):
        _, process = self.start("quiet", GPL_FFMPEG, KORVEL_LOG="")
        status, lines, err = self.finished(process)
        self.assertEqual(lines, [])
        self.assertNotEqual(status, 0)
        self.assertIn("ffmpeg LGPL assertion failed", err)


class Window(unittest.TestCase):
    """The window, the page and the shell's channel, through WebDriver."""

    @classmethod
    def setUpClass(cls):
        real = os.access(os.path.join(SOURCE, "binaries", "ffmpeg"), os.X_OK)
        cls.binary = install_korvel(os.path.join(WORK, "window"), GOOD_FFMPEG, real_ffmpeg=real)
        cls.driver = WebDriver(korvel_env(NO_COLOR="1"))
        cls.session = Session(cls.driver, cls.binary)
        cls.session.wait_for("return !document.getElementById('splash')")

    @classmethod
    def tearDownClass(cls):
        cls.session.end()
        cls.driver.stop()

    def test_01_splash_finishes_and_window_geometry(self):
        s = self.session
        self.assertTrue(s.run("return document.body.getAttribute('aria-busy') === null"))
        self.assertEqual(s.run("return document.title"), "Korvel")
        path = s.screenshot("window-after-start.png")
        subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, "screen-after-start.png")],
                       env=korvel_env(), check=False)
        self.assertTrue(os.path.getsize(path) > 0)
        rect = s.call("GET", "/window/rect")
        self.assertEqual((rect["width"], rect["height"]), (1280, 800))
        self.assertEqual((rect["x"], rect["y"]),
                         ((SCREEN[0] - 1280) // 2, (SCREEN[1] - 800) // 2))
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
        self.assertEqual(body, dist_file("index.html").decode())
        self.assertEqual(policy, expected_policy())
        for path in ("/nope.js", "/", "/assets/", "/INDEX.HTML"):
            status, length = s.run_async(
                "const done = arguments[1];"
                "fetch(arguments[0]).then(async r => done([r.status, (await r.text()).length]));",
                path)
            self.assertEqual((status, length), (404, 0), path)

    def test_03_inline_script_is_blocked(self):
        ran, violated = self.session.run_async(
            "const done = arguments[0]; let violated = null;"
            "document.addEventListener('securitypolicyviolation', e => { violated = e.violatedDirective; });"
            "const script = document.createElement('script');"
            "script.textContent = 'window.__inlineRan = true;';"
            "document.head.appendChild(script);"
            "setTimeout(() => done([window.__inlineRan === true, violated]), 300);")
        self.assertFalse(ran)
        self.assertIn("script-src", violated)

    def test_04_shell_operations_only_when_granted(self):
        s = self.session
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": VERSION})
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
        folder = os.path.join(WORK, "media")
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
        folder = os.path.join(WORK, "picked")
        os.makedirs(folder, exist_ok=True)
        clip = os.path.join(folder, "clip.mp4")
        open(clip, "wb").close()
        s.run("window.__picked = null;"
              "window.__KORVEL_IPC__.invoke('plugin:dialog|open', JSON.stringify({title: 'Pick clips',"
              " multiple: true, filters: [{name: 'MP4', extensions: ['mp4', 'm4v', 'mov', 'm4b']}]}))"
              ".then(r => { window.__picked = r; });")
        env = korvel_env()
        deadline = time.time() + 10
        window = ""
        while not window and time.time() < deadline:
            window = subprocess.run(["xdotool", "search", "--name", "Pick clips"], env=env,
                                    capture_output=True, text=True).stdout.split()
            time.sleep(0.2)
        self.assertTrue(window, "the dialog did not open")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=env, check=True)
        subprocess.run(["xdotool", "key", "ctrl+l"], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "type", "--delay", "10", clip], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "Return"], env=env, check=True)
        picked = s.wait_for("return window.__picked")
        self.assertEqual(json.loads(picked), {"ok": [clip]})

    def test_08_dropped_files_arrive_with_their_paths(self):
        s = self.session
        source = os.path.join(WORK, "drag_source")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["cc", "-o", source, os.path.join(HERE, "drag_source.c")] + flags,
                       check=True)
        folder = os.path.join(WORK, "drop", "Phim hè 2024")
        os.makedirs(folder, exist_ok=True)
        clip = os.path.join(WORK, "drop", "clip #1.MP4")
        open(clip, "wb").close()
        s.run("window.__drops = [];"
              "window.__KORVEL_IPC__.listen('korvel://drag-drop', p => window.__drops.push(p));")
        env = korvel_env()
        dragger = subprocess.Popen([source, clip, folder], env=env, stdout=subprocess.PIPE,
                                   text=True)
        try:
            self.assertEqual(dragger.stdout.readline().strip(), "ready")
            # Press on the source's button, then travel onto korvel's window and let go there.
            moves = [(100, 100), (110, 110), (300, 300), (700, 450), (900, 520), (960, 540)]
            subprocess.run(["xdotool", "mousemove", "100", "100", "mousedown", "1"], env=env,
                           check=True)
            for x, y in moves:
                subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env, check=True)
                time.sleep(0.15)
            subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
            drops = s.wait_for("return window.__drops.length && window.__drops")
        finally:
            dragger.terminate()
            dragger.communicate(timeout=10)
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
        s.click("//button[@aria-label='Sáng']")
        self.assertFalse(s.run("return document.documentElement.classList.contains('dark')"))
        self.assertEqual(s.run("return localStorage.getItem('qelm-theme-mode')"), "light")
        s.screenshot("window-light.png")

        # Closing is granted: the window goes, and the program with it.
        s.run("setTimeout(() => window.__KORVEL_IPC__.invoke('plugin:window|close', '{}'), 100);")
        time.sleep(1.5)
        s.end()
        again = Session(self.driver, self.binary)
        Window.session = again
        self.assertFalse(again.run("return document.documentElement.classList.contains('dark')"))
        again.wait_for("return !document.getElementById('splash')")
        again.screenshot("window-light-after-restart.png")


def main():
    global BUILD, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    if not os.access(os.path.join(BUILD, "bin", "korvel"), os.X_OK):
        sys.exit(f"e2e: no korvel in {BUILD}/bin; build it first")
    if not os.path.isdir(os.path.join(SOURCE, "ui", "dist")):
        sys.exit("e2e: ui/dist is missing; build the front end first")

    WORK = tempfile.mkdtemp(prefix="korvel-e2e-")
    xvfb, display = start_xvfb()
    ENV.update({
        "DISPLAY": display,
        "HOME": os.path.join(WORK, "home"),
        "XDG_DATA_HOME": os.path.join(WORK, "home", "data"),
        "XDG_CACHE_HOME": os.path.join(WORK, "home", "cache"),
        "XDG_CONFIG_HOME": os.path.join(WORK, "home", "config"),
        "LANG": "C.UTF-8",
    })
    os.makedirs(ENV["HOME"])
    try:
        program = unittest.main(module=__name__, argv=[sys.argv[0]] + rest, exit=False,
                                verbosity=2)
        ok = program.result.wasSuccessful()
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
