"""The desktop around the window, through the X server: keys and the pointer (xdotool, or the
test extension straight from this process), other windows, GTK's file chooser, and files
dragged from a desktop window onto korvel's."""

import ctypes
import os
import subprocess
import time

from . import run


def x(env, *args, check=True):
    """xdotool with args, on the run's screen; its output."""
    return subprocess.run(["xdotool", *map(str, args)], env=env, check=check,
                          capture_output=True, text=True).stdout


class XKeys:
    """Keys pressed and released through the X server's test extension from this process: the
    moment a key is handed over is the moment the server has it, with no xdotool process to
    start first (which takes some milliseconds of its own, and more on a busy machine)."""

    def __init__(self, display):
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


def x_windows(name, env, visible=False, pid=None):
    """The X ids of the windows whose name matches the regular expression name (only those
    shown, with visible; only those of the process pid, with pid), bottom to top."""
    args = ["search"] + (["--onlyvisible"] if visible else []) + \
        (["--pid", pid] if pid is not None else []) + ["--name", name]
    return x(env, *args, check=False).split()


def wait_for_x_window(name, env, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = x_windows(name, env)
        if found:
            return found[0]
        time.sleep(0.2)
    raise AssertionError(f"no window named {name!r} appeared")


def shown_korvel_window(env, pids=(), timeout=60):
    """The X id of korvel's window: the one shown now, of one of the program's processes pids
    when they are given. A window of an earlier start (an earlier class's, or the program's
    before a restart) may still be listed under the same name, unmapped or on its way out, and
    keys sent to it would reach the page without the focus being drawn."""
    deadline = time.time() + timeout
    while True:
        shown = [window for pid in pids or [None]
                 for window in x_windows("^Korvel$", env, visible=True, pid=pid)]
        if shown:
            return shown[-1]
        if time.time() > deadline:
            raise AssertionError(f"no window of korvel {list(pids)} is shown")
        time.sleep(0.2)


def korvel_window(env, session, pids=(), timeout=60):
    """The X id (shown_korvel_window) and the screen origin of korvel's window (its page starts
    there: under Xvfb there is no window manager, so no frame)."""
    window = shown_korvel_window(env, pids, timeout)
    rect = session.call("GET", "/window/rect")
    return window, int(rect["x"]), int(rect["y"])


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


def cancel_dialog(title, env):
    """Escape in the window titled title, once it is there."""
    dialog = wait_for_x_window(title, env)
    x(env, "windowfocus", "--sync", dialog)
    x(env, "key", "Escape")


def drag_source_program():
    source = os.path.join(run.WORK, "drag_source")
    if not os.path.exists(source):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["cc", "-o", source, os.path.join(run.HERE, "drag_source.c")] + flags,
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
