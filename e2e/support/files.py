"""Real files for the tests: MP4-family clips made by the LGPL FFmpeg, and what two independent
readers of tags (exiftool and mutagen) find in them."""

import json
import os
import shutil
import subprocess

from . import run


def ffmpeg():
    return os.path.join(run.SOURCE, "binaries", "ffmpeg")


def make_clip(path, title, muxer="mp4", comment=None):
    """A real one-second MP4-family clip (picture and sound) made by the LGPL FFmpeg."""
    command = [ffmpeg(), "-hide_banner", "-loglevel", "error",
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
    subprocess.run([ffmpeg(), "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                    "testsrc=size=64x36:rate=5:duration=0.2", "-c:v", "mpeg4",
                    "-metadata", "title=Clip", "-f", "mp4", first], check=True)
    for i in range(1, count):
        target = os.path.join(folder, "clip %05d.mp4" % i)
        try:
            os.link(first, target)
        except OSError:
            shutil.copyfile(first, target)


def make_copies(folder, names, title):
    """Clips named names in folder: the first made by FFmpeg, the others copies of it."""
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, name) for name in names]
    make_clip(paths[0], title)
    for path in paths[1:]:
        shutil.copyfile(paths[0], path)
    return paths


def _mutagen(script, path):
    # mutagen lives with the system's Python, whatever interpreter runs these tests.
    out = subprocess.run(["/usr/bin/python3", "-c", script, path], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def read_back_tags(path):
    """Title and comment as two independent readers see them: exiftool and mutagen."""
    exif = json.loads(subprocess.run(["exiftool", "-j", "-Title", "-Comment", path], check=True,
                                     capture_output=True, text=True).stdout)[0]
    mp4 = _mutagen("import json, sys, mutagen.mp4; t = mutagen.mp4.MP4(sys.argv[1]).tags or {}; "
                   "print(json.dumps({k: [str(v) for v in t.get(k, [])] for k in ('\\xa9nam', '\\xa9cmt')}))",
                   path)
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
    return _mutagen("import json, sys, mutagen.mp4\n"
                    "tags = mutagen.mp4.MP4(sys.argv[1]).tags or {}\n"
                    "print(json.dumps((tags.get('\\xa9nam') or [None])[0]))\n", path)


def both_titles(path):
    """The title as exiftool and as mutagen read it."""
    return exiftool_title(path), mutagen_title(path)
