"""The X screen of a run: Xvfb on a display number no other run holds."""

import fcntl
import os
import subprocess
import tempfile

SCREEN = (1920, 1080)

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


def centred(width, height):
    """Where a window of that size starts: in the middle of the screen (there is no window
    manager)."""
    return (SCREEN[0] - width) // 2, (SCREEN[1] - height) // 2
