"""What the end-to-end tests of korvel stand on: the real program in a real window.

A test module imports this module and ends with `harness.main(module=__name__)`. main() starts
the run in a network namespace of its own with only loopback (nothing a test does reaches beyond
this machine, and the program's start-up update check fails at once, the same way every run),
starts Xvfb, gives the run a temporary folder, and runs the module's tests. A class of tests
that needs a window derives from KorvelWindow: WebKitWebDriver starts korvel --automation from a
folder of its own (so that its binaries/ffmpeg can be a stand-in), with data folders of its own
(the webview's local storage lives there), and the tests drive it with a tiny WebDriver client
over HTTP.
"""

import argparse
import base64
import contextlib
import datetime
import fcntl
import hashlib
import json
import os
import re
import shutil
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

# Set in the environment of a run that has been started in a network namespace of its own.
OFFLINE_MARK = "KORVEL_E2E_OFFLINE"


# ---- processes ----

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Display numbers held by a run, machine-wide. Each server compiles its keymap into a file named
# after its display number (/var/lib/xkb/server-N.xkm), shared by every namespace: two servers
# started at once on the same number overwrite each other's keymap and one of them dies.
DISPLAY_LOCKS = os.path.join(tempfile.gettempdir(), "korvel-e2e-displays")
FIRST_DISPLAY = 20
_display_lock = None  # held until the process ends, which frees the number


def claim_display():
    global _display_lock
    os.makedirs(DISPLAY_LOCKS, mode=0o1777, exist_ok=True)
    for number in range(FIRST_DISPLAY, FIRST_DISPLAY + 1000):
        fd = os.open(os.path.join(DISPLAY_LOCKS, f"{number}.lock"), os.O_RDWR | os.O_CREAT, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            continue
        _display_lock = fd
        return number
    raise RuntimeError("no free display number")


def start_xvfb():
    """A screen of the run's own, on a display number no other run holds. It listens only on the
    abstract socket, which belongs to the run's network namespace: the socket files in
    /tmp/.X11-unix are shared with every other X server on the machine. It never resets (a reset
    when the last client leaves, between two windows, turned the next one away)."""
    number = claim_display()
    read_end, write_end = os.pipe()
    errors = tempfile.TemporaryFile()
    xvfb = subprocess.Popen(
        ["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
         f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-nolisten", "unix", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=errors)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        errors.seek(0)
        raise RuntimeError("Xvfb did not start: " + errors.read().decode(errors="replace"))
    errors.close()
    return xvfb, ":" + display


def real_ffmpeg_built():
    return os.access(os.path.join(SOURCE, "binaries", "ffmpeg"), os.X_OK)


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


def data_folders(home):
    """The environment that gives a program home as its home and its data folders under it."""
    return {"HOME": home, "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_CONFIG_HOME": os.path.join(home, "config")}


def child_pids(pid, name):
    """The processes named name among pid's children."""
    out = subprocess.run(["pgrep", "-P", str(pid), "-x", name], capture_output=True, text=True)
    return [int(p) for p in out.stdout.split()]


# ---- the program's log ----

def logged_at(line):
    """When korvel wrote a log line, from its leading UTC time, in seconds of the wall clock."""
    stamp = re.match(r"^(\S+)Z ", line).group(1)
    return datetime.datetime.fromisoformat(stamp).replace(tzinfo=datetime.timezone.utc).timestamp()


def without_time(line):
    """A log line without its leading UTC time, which is checked on its own."""
    match = re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (.*)$", line)
    if not match:
        raise AssertionError(f"no UTC time at the start of {line!r}")
    return match.group(1)


# ---- WebDriver ----

class WebDriver:
    """Just the WebDriver calls these tests need. With log_path, what the program started by
    the driver writes (korvel's log) goes into that file."""

    def __init__(self, env, log_path=None):
        self.log_path = log_path
        self.log = open(log_path, "w") if log_path else None
        self.port = free_port()
        output = self.log if self.log else subprocess.DEVNULL
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=output, stderr=subprocess.STDOUT)
        deadline = time.time() + 60  # a loaded machine may take long to start it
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

    def text(self):
        """The log so far (with log_path only)."""
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        if self.log:
            self.log.close()


class LoggedWebDriver(WebDriver):
    """WebKitWebDriver whose program (korvel, started by it) writes its log into a file."""

    def __init__(self, env, log_path):
        super().__init__(env, log_path)


UPDATE_MODAL = "//div[@role='dialog' and @aria-labelledby='update-modal-title']"


class Session:
    def __init__(self, driver, binary):
        self.driver = driver
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "Korvel",
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation"]}}}}
        # The program and its web view start within this call: on a loaded machine that is slow.
        self.id = driver.request("POST", "/session", caps, timeout=240)["sessionId"]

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

    def wait_for(self, script, timeout=60):
        """The script's first true value. The bound is only there so that a fault ends the test:
        a wait lasts as long as the page takes, which on a busy machine (the sanitized window
        beside every other suite) can be many seconds for a plain re-render."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = self.run(script)
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError(f"timed out waiting for: {script}")

    def put_away_update_prompt(self, timeout=60):
        """The silent update check 5 s after the page loads finds no update service (the run has
        no network) and shows its error dialog; "Để sau" puts it away so that the page beneath
        takes clicks again. Waits for the dialog: it always comes, and must not come later over
        a test."""
        self.wait_for("return document.getElementById('update-modal-title')?.textContent"
                      " === 'Cập nhật gặp lỗi'", timeout)
        self.click(UPDATE_MODAL + "//button[normalize-space()='Để sau']")
        self.wait_for("return document.getElementById('update-modal-title') === null")

    def click(self, xpath):
        element = self.call("POST", "/element", {"using": "xpath", "value": xpath})
        element_id = next(iter(element.values()))
        self.call("POST", f"/element/{element_id}/click", {})
        time.sleep(0.5)

    def hover(self, css, using="css selector"):
        """Moves the pointer onto the middle of the element."""
        origin = self.call("POST", "/element", {"using": using, "value": css})
        self.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": origin, "x": 0, "y": 0}]}]})

    def point_and_click(self, xpath):
        """A user's click: the pointer rests on the element first, so that what its arrival
        opens (a tooltip) is in place before the press, as with a hand on a mouse."""
        self.hover(xpath, using="xpath")
        time.sleep(0.3)
        self.click(xpath)

    def set_look(self, theme, locale, point=True):
        """Theme and language through their header buttons (found by their label in either
        language); `point=False` clicks without resting the pointer on them first."""
        press = self.point_and_click if point else self.click
        press(f"//button[@aria-label='{'Sáng' if theme == 'light' else 'Tối'}' or @aria-label='{'Light' if theme == 'light' else 'Dark'}']")
        press(f"//button[normalize-space()='{locale.upper()}']")
        self.wait_for("return document.documentElement.classList.contains('dark') === "
                      + ("true" if theme == "dark" else "false"))
        label = "Change interface language" if locale == "en" else "Đổi ngôn ngữ giao diện"
        self.wait_for(f"return !!document.querySelector('[aria-label=\"{label}\"]')")

    def press_key(self, key):
        """One key, down and up, to the focused element (WebDriver key codes: Delete is \ue017)."""
        self.call("POST", "/actions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})
        self.call("DELETE", "/actions")

    def screenshot(self, name):
        """The window as the user sees it: its part of the screen, once the page has drawn two
        frames since the call (what a dialog or menu over it shows is in the picture too)."""
        self.run_async("const done = arguments[0];"
                       "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
        rect = self.call("GET", "/window/rect")
        return capture(korvel_env(), name, [rect["x"], rect["y"], rect["width"], rect["height"]])

    def end(self):
        try:
            self.driver.request("DELETE", f"/session/{self.id}", timeout=20)
        except (RuntimeError, OSError):
            pass  # the window may have closed itself


# ---- the page as served ----

def dist_file(name):
    with open(os.path.join(SOURCE, "ui", "dist", name), "rb") as f:
        return f.read()


def expected_policy():
    bundle = [n for n in os.listdir(os.path.join(SOURCE, "ui", "dist", "assets")) if n.endswith(".js")]
    hashes = ["'sha256-" + base64.b64encode(hashlib.sha256(dist_file(name)).digest()).decode() + "'"
              for name in ("assets/" + bundle[0], "splash-boot.js")]
    return ("default-src 'self'; script-src 'self' " + " ".join(hashes) +
            "; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:; "
            "img-src 'self' data: blob: asset:; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'none'; "
            "frame-src 'none'; worker-src 'none'")


# ---- the desktop around the window: the screen, dialogs and drops ----

def x(env, *args, check=True):
    """xdotool with args, on the run's screen; its output."""
    return subprocess.run(["xdotool", *map(str, args)], env=env, check=check,
                          capture_output=True, text=True).stdout


class XKeys:
    """Keys pressed and released through the X server's test extension from this process: the
    moment a key is handed over is the moment the server has it, with no xdotool process to
    start first (which takes some milliseconds of its own, and more on a busy machine)."""

    def __init__(self, display):
        import ctypes
        self._x = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XStringToKeysym.restype = ctypes.c_ulong
        self._x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")

    def tap(self, keysym):
        """Presses and releases the key of `keysym` (an X keysym name: "a", "BackSpace")."""
        code = self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(keysym.encode()))
        if code == 0:
            raise ValueError(f"no key for {keysym}")
        self._xtst.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._xtst.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x.XSync(self._display, 0)

    def close(self):
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None


def wait_for_x_window(name, env, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", name], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.2)
    raise AssertionError(f"no window named {name!r} appeared")


def korvel_window(env, session):
    """The X id and the screen origin of korvel's window (its page starts there: under Xvfb
    there is no window manager, so no frame)."""
    window = wait_for_x_window("Korvel", env)
    rect = session.call("GET", "/window/rect")
    return window, int(rect["x"]), int(rect["y"])


def capture(env, name, box, folder=None):
    """The screen in box (x, y, width, height) as the user sees it, as a PNG in the artifacts
    (or in folder); its path."""
    folder = folder or ARTIFACTS
    os.makedirs(folder, exist_ok=True)
    png = os.path.join(folder, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % tuple(box[2:] + box[:2]),
                    "+repage", png], env=env, check=True)
    return png


def grab(env, name, box):
    """The screen's pixels in box (x, y, width, height), as the user sees them, as rows of
    RGB bytes; also kept as a PNG in the artifacts. The pixels are read from the run's own
    copy: another run may write a picture of the same name into the artifacts meanwhile."""
    png = capture(env, name, box, folder=os.path.join(WORK, "grabs"))
    shutil.copyfile(png, os.path.join(ARTIFACTS, name))
    ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True,
                         capture_output=True).stdout
    # P6\n<w> <h>\n255\n<bytes>
    header, _, rest = ppm.partition(b"\n")
    size, _, rest = rest.partition(b"\n")
    _, _, pixels = rest.partition(b"\n")
    width, height = map(int, size.split())
    return [pixels[row * width * 3:(row + 1) * width * 3] for row in range(height)]


def grab_at_rest(env, name, box, tries=20):
    """grab() once two grabs in a row agree: the screen has shown every frame the page sent."""
    last = grab(env, name, box)
    for _ in range(tries):
        now = grab(env, name, box)
        if now == last:
            return now
        last = now
    return last


def strongly_differing_pixels(a, b, threshold=60):
    count = 0
    for ra, rb in zip(a, b):
        if ra != rb:
            count += sum(1 for i in range(0, len(ra), 3)
                         if max(abs(ra[i + c] - rb[i + c]) for c in range(3)) > threshold)
    return count


def differing_lines(a, b):
    return [i for i, (ra, rb) in enumerate(zip(a, b)) if ra != rb]


def choose_in_dialog(title, path, env, folder=False):
    """Types path into the GTK file chooser titled title and accepts it, as a user would."""
    window = wait_for_x_window(title, env)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
    if folder:
        # A typed folder is taken at once from a real folder (Alt+Home: the home folder), never
        # from GTK's Recent list.
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "alt+Home"], env=env, check=True)
        time.sleep(0.5)
    subprocess.run(["xdotool", "key", "ctrl+l"], env=env, check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "10", path], env=env, check=True)
    time.sleep(0.3)
    if folder:
        # The entry completes a folder's only subfolder inline (selected text): drop it.
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Delete"], env=env, check=True)
    subprocess.run(["xdotool", "key", "Return"], env=env, check=True)


def drag_source_program():
    source = os.path.join(WORK, "drag_source")
    if not os.path.exists(source):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["cc", "-o", source, os.path.join(HERE, "drag_source.c")] + flags,
                       check=True)
    return source


def drop_on_window(paths, env, until):
    """Drags paths from a desktop window onto korvel's and lets go; returns until()'s value."""
    dragger = subprocess.Popen([drag_source_program()] + list(paths), env=env,
                               stdout=subprocess.PIPE, text=True)
    try:
        if dragger.stdout.readline().strip() != "ready":
            raise AssertionError("the drag source did not start")
        # Press on the source's button, then travel onto korvel's window and let go there.
        moves = [(100, 100), (110, 110), (300, 300), (700, 450), (900, 520), (960, 540)]
        subprocess.run(["xdotool", "mousemove", "100", "100", "mousedown", "1"], env=env,
                       check=True)
        for x_, y_ in moves:
            subprocess.run(["xdotool", "mousemove", str(x_), str(y_)], env=env, check=True)
            time.sleep(0.15)
        subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
        return until()
    finally:
        dragger.terminate()
        dragger.communicate(timeout=10)


# ---- real files, and independent readers of their tags ----

def make_clip(path, title, muxer="mp4", comment=None):
    """A real one-second MP4-family clip (picture and sound) made by the LGPL FFmpeg."""
    command = [os.path.join(SOURCE, "binaries", "ffmpeg"), "-hide_banner", "-loglevel", "error",
               "-f", "lavfi", "-i", "testsrc=size=320x180:rate=10:duration=1",
               "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
               "-c:v", "mpeg4", "-c:a", "aac", "-shortest", "-metadata", f"title={title}"]
    if comment is not None:
        command += ["-metadata", f"comment={comment}"]
    subprocess.run(command + ["-f", muxer, path], check=True)


def make_clips(folder, count):
    """count real clips: one tiny MP4 made by FFmpeg, then linked (or copied) under new names."""
    os.makedirs(folder)
    first = os.path.join(folder, "clip 00000.mp4")
    subprocess.run([os.path.join(SOURCE, "binaries", "ffmpeg"), "-hide_banner", "-loglevel",
                    "error", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=5:duration=0.2",
                    "-c:v", "mpeg4", "-metadata", "title=Clip", "-f", "mp4", first], check=True)
    for i in range(1, count):
        target = os.path.join(folder, "clip %05d.mp4" % i)
        try:
            os.link(first, target)
        except OSError:
            shutil.copyfile(first, target)


def invoke_korvel(*calls):
    """The answers of korvel's own commands, run one after another without a window."""
    lines = "".join(json.dumps({"cmd": cmd, "args": args}) + "\n" for cmd, args in calls)
    out = subprocess.run([os.path.join(BUILD, "bin", "korvel-invoke")], input=lines, check=True,
                         capture_output=True, text=True).stdout
    return [line for line in map(json.loads, out.splitlines()) if "event" not in line]


def read_back_tags(path):
    """Title and comment as two independent readers see them: exiftool and mutagen."""
    exif = json.loads(subprocess.run(["exiftool", "-j", "-Title", "-Comment", path], check=True,
                                     capture_output=True, text=True).stdout)[0]
    # mutagen lives with the system's Python, whatever interpreter runs these tests.
    script = ("import json, sys, mutagen.mp4; t = mutagen.mp4.MP4(sys.argv[1]).tags or {}; "
              "print(json.dumps({k: [str(v) for v in t.get(k, [])] for k in ('\\xa9nam', '\\xa9cmt')}))")
    mp4 = json.loads(subprocess.run(["/usr/bin/python3", "-c", script, path], check=True,
                                    capture_output=True, text=True).stdout)
    return {"exiftool": (exif.get("Title"), exif.get("Comment")),
            "mutagen": (mp4["\xa9nam"], mp4["\xa9cmt"])}


def exiftool_title(path):
    out = subprocess.run(["exiftool", "-j", "-charset", "UTF8", "-Title", path], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0].get("Title")


def exiftool_titles(paths):
    """The title of each file as exiftool reads it (an independent reader of the tags)."""
    out = subprocess.run(["exiftool", "-j", "-charset", "UTF8", "-Title"] + list(paths), check=True,
                         capture_output=True, text=True).stdout
    return {os.path.basename(entry["SourceFile"]): entry.get("Title") for entry in json.loads(out)}


def mutagen_title(path):
    # Debian's mutagen belongs to Debian's Python, whichever python3 runs these tests.
    script = ("import json, sys, mutagen.mp4\n"
              "tags = mutagen.mp4.MP4(sys.argv[1]).tags or {}\n"
              "print(json.dumps((tags.get('\\xa9nam') or [None])[0]))\n")
    out = subprocess.run(["/usr/bin/python3", "-c", script, path], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)


# ---- what the page shows ----

# The listed rows, top to bottom, as the user sees them.
ROWS = """
return [...document.querySelectorAll('[role="grid"] [role="row"]')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
  .map(r => ({
    path: r.dataset.key,
    name: r.querySelector('.truncate').textContent,
    shown_path: r.querySelectorAll('.truncate')[1].textContent,
    ticked: r.getAttribute('aria-selected') === 'true',
    box: r.querySelector('input[type=checkbox]').checked,
    dot: r.querySelector('[role="img"]') && r.querySelector('[role="img"]').getAttribute('aria-label'),
  }));
"""

# Each property row of the pane: its label and, under it, the value shown (null when none).
PROPERTY_VALUES = """
return Object.fromEntries([...document.querySelectorAll('[data-field]')].map(r => {
  const lines = r.querySelector('.flex-col').children;
  return [r.dataset.field, lines.length > 1 ? lines[1].textContent : null];
}));
"""

# Texts that would mean a missing translation: a raw dictionary key or an unfilled {placeholder}.
RAW_TEXT = re.compile(r"\b(?:app|header|files|properties|section|scan|dialog|lang|footer|status)"
                      r"\.[a-z][a-z-]+\b|\{[a-z]+\}")


# ---- one window for a class of tests ----

class KorvelWindow(unittest.TestCase):
    """One korvel window for the tests of a class, with a folder of its own in the run's
    (its program in installed/app, fresh data folders in home, so the window starts dark and in
    Vietnamese whatever ran before) and the program's log kept there (korvel.log).

    What a class may set: `name`, its folder (the class's name when empty); `real_ffmpeg`, the
    LGPL FFmpeg beside the program when it is built (else, and when False, a stand-in that
    passes the start-up check); `program_env()`, more environment for the program;
    `update_check_fails`, False where an update service answers (else the failed start-up check's
    error dialog is waited for and put away before the tests). `prepare()` makes what must exist
    before the window starts; it may use cls.base (the class's folder) and cls.env. After setUpClass: cls.env,
    cls.binary, cls.app, cls.driver (whose text() is the log), cls.session, and the window's
    X id and screen origin cls.window, cls.x0, cls.y0."""

    name = ""
    real_ffmpeg = True
    update_check_fails = True

    @classmethod
    def program_env(cls):
        return {}

    @classmethod
    def setUpClass(cls):
        cls.start_window()

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def start_window(cls):
        cls.base = os.path.join(WORK, cls.name or cls.__name__)
        home = os.path.join(cls.base, "home")
        os.makedirs(home, exist_ok=True)
        cls.env = korvel_env(**{**data_folders(home), "NO_COLOR": "1", **cls.program_env()})
        cls.prepare()
        cls.app = os.path.join(cls.base, "installed", "app")
        cls.binary = install_korvel(cls.app, GOOD_FFMPEG,
                                    real_ffmpeg=cls.real_ffmpeg and real_ffmpeg_built())
        cls.driver = WebDriver(cls.env, os.path.join(cls.base, "korvel.log"))
        cls.session = Session(cls.driver, cls.binary)
        cls.wait_for_page()
        cls.window, cls.x0, cls.y0 = korvel_window(cls.env, cls.session)

    @classmethod
    def wait_for_page(cls, session=None):
        """The page in place of the splash, and the failed update check's dialog put away."""
        session = session or cls.session
        # A loaded machine may take long to start the webview: the wait is generous.
        session.wait_for("return !document.getElementById('splash')", timeout=120)
        if cls.update_check_fails:
            session.put_away_update_prompt()

    @classmethod
    def tearDownClass(cls):
        cls.session.end()
        cls.driver.stop()

    def assertQuietLog(self, allow=None):
        """Nothing in the log but our own lines: no GTK or GLib criticals, no dconf noise."""
        noise = [line for line in self.driver.text().splitlines()
                 if any(word in line for word in ("CRITICAL", "assertion", "dconf", "ERROR",
                                                  "runtime error", "AddressSanitizer"))
                 and (allow is None or allow not in line)]
        self.assertEqual(noise, [])

    def screen_point(self, left, top):
        return self.x0 + int(left), self.y0 + int(top)

    def centre(self, xpath):
        """The element's middle on the screen."""
        left, top = self.session.run(
            "const r = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
            ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];", xpath)
        return self.screen_point(left, top)

    def field_value(self, xpath):
        return self.session.run("return document.evaluate(arguments[0], document, null, 9, null)"
                                ".singleNodeValue.value", xpath)


class TwoClipsWindow(KorvelWindow):
    """A window whose list holds the two clips of a folder of its own, added through the folder
    dialog, with the columns beside the list drawn."""

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Clips")
        os.makedirs(cls.folder)
        cls.clips = [os.path.join(cls.folder, name) for name in ("a.mp4", "b.mp4")]
        for clip in cls.clips:
            make_clip(clip, "Cu")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        s = cls.session
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        choose_in_dialog("Chọn thư mục chứa video", cls.folder, cls.env, folder=True)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 2", 30)
        # The columns beside the list come in once it holds files.
        s.wait_for("return !!document.querySelector('[data-new-group-target] button')", 30)

    def apply_and_check_titles(self, title):
        """The open save options confirmed: both clips then hold `title` (exiftool and mutagen
        read it back), and the results dialog is closed."""
        s = self.session
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Áp dụng tất cả nhóm cho 2 tệp']")
        s.wait_for("return document.body.innerText.includes('Đã ghi 1 trường vào 2 tệp')", 60)
        for clip in self.clips:
            self.assertEqual((exiftool_title(clip), mutagen_title(clip)), (title, title), clip)
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Đóng']")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")


WindowSession = KorvelWindow


# ---- steps of the window that several tests take ----

# A group's value field, and a step's value field in the actions dialog.
GROUP_VALUE_FIELD = ("//*[@data-group-id]//input"
                     "[@placeholder='Giá trị áp dụng cho tất cả thuộc tính trong nhóm']")
STEP_VALUE_FIELD = "//*[@data-step='0']//input[@aria-label='Giá trị hoặc %token%']"


def new_title_group(session):
    """A new group, with Title put into it from the properties."""
    session.point_and_click("//section[@aria-label='Nhóm']//button[normalize-space()='Tạo nhóm mới']")
    session.point_and_click("//*[@data-field='title']//button[@aria-label='Thêm vào nhóm']")


def new_action_with_a_set_step(session):
    """The actions dialog (opened when it is not) with a new action selected, holding one open
    "set value" step."""
    s = session
    if not s.run("return !!document.querySelector('[role=\"dialog\"]')"):
        s.point_and_click("//header//button[normalize-space()='Tác vụ']")
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
    options = "return document.querySelectorAll('[role=\"option\"]').length"
    before = s.run(options)
    s.point_and_click("//*[@role='dialog']//button[normalize-space()='Tác vụ mới']")
    s.wait_for(options + " === %d" % (before + 1))
    s.wait_for("return !document.querySelector('[data-step=\"0\"]')")
    s.point_and_click("//*[@role='dialog']//button[normalize-space()='Thêm bước']")
    s.wait_for("return !!document.querySelector('[role=\"menu\"]')")
    s.point_and_click("//*[@role='menuitem'][normalize-space()='Đặt giá trị']")
    s.wait_for("return !document.querySelector('[role=\"menu\"]')")
    s.point_and_click("//*[@data-step='0']//button[@aria-expanded='false']")


# The keys of every row, walking the list from top to bottom (it draws only the rows near its
# view), then back at the top.
LISTED_KEYS = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
if (!grid) { done([]); return; }
const keys = new Set();
grid.scrollTop = 0;
const step = () => {
  grid.querySelectorAll('[role="row"]').forEach(r => keys.add(r.dataset.key));
  if (grid.scrollTop + grid.clientHeight >= grid.scrollHeight - 1) {
    grid.scrollTop = 0;
    done([...keys]);
    return;
  }
  grid.scrollTop += Math.max(1, Math.floor(grid.clientHeight / 2));
  requestAnimationFrame(() => requestAnimationFrame(step));
};
requestAnimationFrame(step);
"""


# ---- the run ----

def interfaces():
    return sorted(name for _, name in socket.if_nameindex())


def go_offline():
    """Makes sure this process runs with loopback as its only network: started again in a
    network namespace of its own when it is not (that takes root), loopback brought up there.
    Ends the run, saying why, when that cannot be done; never runs on with a network."""
    if os.environ.get(OFFLINE_MARK) != "1":
        if interfaces() == ["lo"]:
            os.environ[OFFLINE_MARK] = "1"  # already without a network (someone's unshare -n)
        else:
            if os.geteuid() != 0:
                sys.exit("e2e: the tests run in a network namespace of their own (unshare -n), "
                         "which takes root; run them as root")
            probe = subprocess.run(["unshare", "-n", "true"], capture_output=True, text=True)
            if probe.returncode != 0:
                sys.exit("e2e: unshare -n was refused, so the tests cannot be kept off the "
                         f"network: {probe.stderr.strip()}")
            os.environ[OFFLINE_MARK] = "1"
            os.execvp("unshare", ["unshare", "-n", "--", sys.executable] + sys.argv)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    if interfaces() != ["lo"]:
        sys.exit(f"e2e: network interfaces other than loopback here: {interfaces()}")


def main(module="__main__", around=None):
    """Runs module's tests (unittest arguments from the command line after --build BUILD_DIR)
    without a network, on an Xvfb screen of their own, in a fresh temporary folder; `around`,
    a context manager factory, wraps the tests in what they need besides (a local server)."""
    global BUILD, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    if not os.access(os.path.join(BUILD, "bin", "korvel"), os.X_OK):
        sys.exit(f"e2e: no korvel in {BUILD}/bin; build it first")
    if not os.path.isdir(os.path.join(SOURCE, "ui", "dist")):
        sys.exit("e2e: ui/dist is missing; build the front end first")
    go_offline()

    WORK = tempfile.mkdtemp(prefix="korvel-e2e-")
    os.makedirs(ARTIFACTS, exist_ok=True)
    xvfb, display = start_xvfb()
    ENV.update({
        "DISPLAY": display,
        **data_folders(os.path.join(WORK, "home")),
        "LANG": "C.UTF-8",
        # Settings in memory: no session bus here, and dconf would warn on every read.
        "GSETTINGS_BACKEND": "memory",
    })
    os.makedirs(ENV["HOME"])
    ok = False
    try:
        with (around or contextlib.nullcontext)():
            program = unittest.main(module=module, argv=[sys.argv[0]] + rest, exit=False,
                                    verbosity=2)
            ok = program.result.wasSuccessful()
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(0 if ok else 1)
