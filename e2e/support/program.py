"""korvel as the tests start it: installed in a folder of its own with the FFmpeg asked for, its
environment, its processes and its log, its commands run without a window, and the page it
serves."""

import base64
import datetime
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess

from . import run

GOOD_FFMPEG = "#!/bin/sh\necho 'ffmpeg version 6.1 Copyright (c) the FFmpeg developers'\n" \
              "echo 'configuration: --disable-everything --enable-protocol=file'\n"
GPL_FFMPEG = "#!/bin/sh\necho 'ffmpeg version 6.1'\necho 'configuration: --enable-gpl --enable-libx264'\n"


def real_ffmpeg_built():
    return os.access(os.path.join(run.SOURCE, "binaries", "ffmpeg"), os.X_OK)


def install_korvel(folder, ffmpeg_script=None, real_ffmpeg=False):
    """A copy of korvel in folder, with binaries/ffmpeg as asked (none when neither is given)."""
    os.makedirs(os.path.join(folder, "binaries"), exist_ok=True)
    binary = os.path.join(folder, "korvel")
    shutil.copy2(os.path.join(run.BUILD, "bin", "korvel"), binary)
    ffmpeg = os.path.join(folder, "binaries", "ffmpeg")
    if real_ffmpeg:
        os.symlink(os.path.realpath(os.path.join(run.SOURCE, "binaries", "ffmpeg")), ffmpeg)
    elif ffmpeg_script is not None:
        with open(ffmpeg, "w") as f:
            f.write(ffmpeg_script)
        os.chmod(ffmpeg, 0o755)
    return binary


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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


# What in the window's log is not our own: GTK or GLib criticals, dconf noise, sanitizer reports.
NOISE = ("CRITICAL", "assertion", "dconf", "ERROR", "runtime error", "AddressSanitizer")


def noise_in(log, allow=None):
    return [line for line in log.splitlines()
            if any(word in line for word in NOISE) and (allow is None or allow not in line)]


# ---- its commands without a window ----

def invoke_korvel(*calls):
    """The answers of korvel's own commands, run one after another without a window."""
    lines = "".join(json.dumps({"cmd": cmd, "args": args}) + "\n" for cmd, args in calls)
    out = subprocess.run([os.path.join(run.BUILD, "bin", "korvel-invoke")], input=lines,
                         check=True, capture_output=True, text=True).stdout
    return [line for line in map(json.loads, out.splitlines()) if "event" not in line]


# ---- the page as served ----

def dist_file(name):
    with open(os.path.join(run.SOURCE, "ui", "dist", name), "rb") as f:
        return f.read()


def expected_policy():
    bundle = [n for n in os.listdir(os.path.join(run.SOURCE, "ui", "dist", "assets"))
              if n.endswith(".js")]
    hashes = ["'sha256-" + base64.b64encode(hashlib.sha256(dist_file(name)).digest()).decode() + "'"
              for name in ("assets/" + bundle[0], "splash-boot.js")]
    return ("default-src 'self'; script-src 'self' " + " ".join(hashes) +
            "; style-src 'self' 'unsafe-inline'; connect-src 'self' ipc:; "
            "img-src 'self' data: blob: asset:; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'none'; "
            "frame-src 'none'; worker-src 'none'")
