"""The screen as the user sees it: screenshots kept in the artifacts, and its pixels compared."""

import os
import shutil
import subprocess

from . import run


def capture(env, name, box, folder=None):
    """The screen in box (x, y, width, height) as the user sees it, as a PNG in the artifacts
    (or in folder); its path."""
    folder = folder or run.ARTIFACTS
    os.makedirs(folder, exist_ok=True)
    png = os.path.join(folder, name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % tuple(box[2:] + box[:2]),
                    "+repage", png], env=env, check=True)
    return png


def capture_screen(env, name, check=False):
    """The whole screen as a PNG in the artifacts; its path."""
    png = os.path.join(run.ARTIFACTS, name)
    subprocess.run(["import", "-window", "root", png], env=env, check=check)
    return png


def grabbed(name):
    """The run's own copy of what grab() last took under name."""
    return os.path.join(run.WORK, "grabs", name)


def grab(env, name, box):
    """The screen's pixels in box (x, y, width, height), as the user sees them, as rows of
    RGB bytes; also kept as a PNG in the artifacts. The pixels are read from the run's own
    copy: another run may write a picture of the same name into the artifacts meanwhile."""
    png = capture(env, name, box, folder=os.path.join(run.WORK, "grabs"))
    shutil.copyfile(png, os.path.join(run.ARTIFACTS, name))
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
