"""The run of one test module: without a network, on a screen of its own, in a fresh folder,
its tests in their order or shuffled and repeated.

main() starts the run in a network namespace of its own with only loopback (nothing a test does
reaches beyond this machine, and the program's start-up update check fails at once, the same way
every run), starts Xvfb, gives the run a temporary folder and runs the module's tests.
"""

import argparse
import contextlib
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

from . import screen

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # e2e/
SOURCE = os.path.dirname(HERE)
ARTIFACTS = os.path.join(HERE, "artifacts")
VERSION = "1.1.6"

BUILD = None  # the build folder, set by main()
ENV = {}      # DISPLAY and the data folders, shared by every korvel started here
WORK = None   # the run's temporary folder

# Set in the environment of a run that has been started in a network namespace of its own.
OFFLINE_MARK = "KORVEL_E2E_OFFLINE"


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


def fresh_folder(*parts):
    """A new empty folder under the run's folder: parts, with a number added when it exists."""
    path = os.path.join(WORK, *parts)
    candidate, n = path, 1
    while os.path.exists(candidate):
        n += 1
        candidate = f"{path}-{n}"
    os.makedirs(candidate)
    return candidate


# ---- no network ----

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


# ---- the order of the tests ----

def arranged(suite, seed=None, repeat=1):
    """The suite's tests class by class, each class's tests `repeat` times over; with a seed,
    the classes and each round of a class's tests in an order drawn from it. A class's tests
    stay together, as they share the class's window when they have no windows of their own."""
    tests = []

    def walk(item):
        if isinstance(item, unittest.TestSuite):
            for inner in item:
                walk(inner)
        else:
            tests.append(item)

    walk(suite)
    classes = {}
    for test in tests:
        classes.setdefault(type(test), []).append(test)
    draw = random.Random(seed) if seed is not None else None
    order = list(classes)
    if draw:
        draw.shuffle(order)
    out = unittest.TestSuite()
    for cls in order:
        for round_ in range(repeat):
            members = list(classes[cls])
            if draw:
                draw.shuffle(members)
            # A test case of its own for every round: a case keeps what its last run left.
            out.addTests(t if round_ == 0 or not hasattr(t, "_testMethodName")
                         else type(t)(t._testMethodName) for t in members)
    return out


class ArrangedRunner(unittest.TextTestRunner):
    def __init__(self, seed, repeat, **kwargs):
        super().__init__(**kwargs)
        self.seed, self.repeat = seed, repeat

    def run(self, test):
        if self.seed is not None or self.repeat > 1:
            order = "as written" if self.seed is None else f"shuffled, seed {self.seed}"
            self.stream.writeln(f"e2e: order {order}, each test {self.repeat} time(s)")
        return super().run(arranged(test, self.seed, self.repeat))


def order_options(parser):
    """--shuffle SEED ("random": one drawn now, and printed) and --repeat N, by default from
    KORVEL_E2E_SHUFFLE and KORVEL_E2E_REPEAT."""
    parser.add_argument("--shuffle", default=os.environ.get("KORVEL_E2E_SHUFFLE") or None,
                        help="run the classes and their tests in an order drawn from SEED")
    parser.add_argument("--repeat", type=int, default=int(os.environ.get("KORVEL_E2E_REPEAT", "1")),
                        help="run every test N times")


def seed_of(value):
    if value is None:
        return None
    return random.randrange(1 << 32) if value == "random" else int(value)


def main(module="__main__", around=None):
    """Runs module's tests (unittest arguments from the command line after --build BUILD_DIR)
    without a network, on an Xvfb screen of their own, in a fresh temporary folder; `around`,
    a context manager factory, wraps the tests in what they need besides (a local server)."""
    global BUILD, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    order_options(parser)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    if not os.access(os.path.join(BUILD, "bin", "korvel"), os.X_OK):
        sys.exit(f"e2e: no korvel in {BUILD}/bin; build it first")
    if not os.path.isdir(os.path.join(SOURCE, "ui", "dist")):
        sys.exit("e2e: ui/dist is missing; build the front end first")
    go_offline()
    seed = seed_of(args.shuffle)

    WORK = tempfile.mkdtemp(prefix="korvel-e2e-")
    os.makedirs(ARTIFACTS, exist_ok=True)
    xvfb, display = screen.start_xvfb()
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
                                    testRunner=ArrangedRunner(seed, max(1, args.repeat),
                                                              verbosity=2))
            ok = program.result.wasSuccessful()
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(0 if ok else 1)
