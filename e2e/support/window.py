"""The fixtures of the window's tests: a korvel window, started fresh for a class of tests or
for every test, with its program, files and data folders of its own, and the page objects of its
screens."""

import os
import unittest

from . import program, run, xinput
from .files import both_titles, make_clip
from .pages.groups import APPLY
from .pages import (ActionsDialog, App, FileList, GroupsPane, Properties, SaveDialogs, Tray,
                    UpdateDialog)
from .webdriver import Session, WebDriver

# The releases the page hears, counted from the first call: a key or a click sent through the X
# server has reached the page once its count has grown (whatever the machine's load).
HEARD = """
if (!window.__korvelHeard) {
  const heard = window.__korvelHeard = {keys: 0, presses: 0};
  const modifiers = ['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'Super', 'Hyper', 'OS'];
  addEventListener('keyup', (e) => { if (!modifiers.includes(e.key)) heard.keys++; }, true);
  addEventListener('pointerup', () => heard.presses++, true);
}
return window.__korvelHeard;
"""


class Window:
    """A running korvel window as the tests reach it: its page through WebDriver (session), its
    X id and place on the screen, and X input sent to it."""

    def __init__(self, env, driver, session):
        self.env, self.driver = env, driver
        self.attach(session)

    def attach(self, session):
        """The window of a session (a new one after a restart of the program)."""
        self.session = session
        self.id, self.x0, self.y0 = xinput.korvel_window(
            self.env, session, program.child_pids(self.driver.process.pid, "korvel"))

    def log(self):
        return self.driver.text()

    def x(self, *args, check=True):
        """xdotool on the window's screen."""
        return xinput.x(self.env, *args, check=check)

    def focus(self):
        self.x("windowfocus", "--sync", self.id, check=False)

    def screen_point(self, left, top):
        return self.x0 + int(left), self.y0 + int(top)

    def centre(self, xpath, reveal=None):
        """The element's middle on the screen (scrolled into view first, `reveal` being
        scrollIntoView's block, when given); None when there is no such element."""
        box = self.session.run(
            "const [path, reveal] = arguments;"
            "const e = document.evaluate(path, document, null, 9, null).singleNodeValue;"
            "if (!e) return null; if (reveal) e.scrollIntoView({block: reveal});"
            "const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];",
            xpath, reveal)
        return None if box is None else self.screen_point(*box)

    def heard(self):
        """How many key releases (of keys other than the modifiers) and pointer releases the
        page has heard since it loaded; the counting starts with the first call."""
        return self.session.run(HEARD)

    def until_heard(self, kind, before):
        """Once the page has heard more releases of kind than before, and drawn what they did."""
        self.session.wait_for(f"return window.__korvelHeard.{kind} > {before}")
        self.session.frames(2)

    def click_at(self, xpath, rest=0.3, reveal=None, hold=()):
        """A hand's click at the element's middle: the pointer comes there, rests, and clicks,
        with the modifier keys hold ("shift", "ctrl") held; once the page has heard it."""
        point = self.centre(xpath, reveal)
        if point is None:
            raise AssertionError(f"nothing to click at {xpath}")
        before = self.heard()["presses"]
        self.x("mousemove", *point, "sleep", rest, *[a for key in hold for a in ("keydown", key)],
               "click", 1, *[a for key in hold for a in ("keyup", key)])
        self.until_heard("presses", before)

    def key(self, *keys, delay_ms=60):
        """Keys pressed one after another through the X server ("Tab", "shift+Tab", "Return"),
        each once the page has heard the one before."""
        for key in keys:
            before = self.heard()["keys"]
            self.x("key", "--delay", delay_ms, key)
            self.until_heard("keys", before)

    def field_value(self, xpath):
        return self.session.run("return document.evaluate(arguments[0], document, null, 9, null)"
                                ".singleNodeValue.value", xpath)

    def type(self, text, delay_ms):
        """Text typed by the X server, key by key, delay_ms apart."""
        self.x("type", "--delay", delay_ms, text)


class KorvelWindow(unittest.TestCase):
    """A korvel window for tests, with a folder of its own in the run's (its program in
    installed/app, fresh data folders in home, so the window starts dark and in Vietnamese) and
    the program's log kept there (korvel.log).

    One window serves every test of a class; with `window_per_test`, every test gets a window
    of its own, started for it and closed after it (tests whose steps leave what another test
    would trip over: files written, groups and actions made, a program replaced).

    What a class may set: `name`, its folder (the class's name when empty); `real_ffmpeg`, the
    LGPL FFmpeg beside the program when it is built (else, and when False, a stand-in that
    passes the start-up check); `program_env()`, more environment for the program;
    `update_check_fails`, False where an update service answers (else the failed start-up
    check's error dialog is waited for and put away first). `prepare()` makes what must exist
    before the program starts (files, settings); it may use cls.base (the window's folder) and
    cls.env. `arrange()` takes the steps in the started window that its tests start from (a
    folder listed). Both run for every window.

    Once a window is up: cls.env, cls.binary, cls.app (the program folder), cls.driver (whose
    text() is the log), cls.session, cls.korvel (the Window), and the page objects cls.page
    (header, landing, look), cls.file_list, cls.properties, cls.groups, cls.actions_dialog,
    cls.save, cls.tray, cls.update."""

    name = ""
    real_ffmpeg = True
    update_check_fails = True
    window_per_test = False

    @classmethod
    def program_env(cls):
        return {}

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def arrange(cls):
        pass

    @classmethod
    def setUpClass(cls):
        if not cls.window_per_test:
            cls.start_window()

    @classmethod
    def tearDownClass(cls):
        if not cls.window_per_test:
            cls.stop_window()

    def setUp(self):
        if self.window_per_test:
            self.start_window()
            self.addCleanup(self.stop_window)

    @classmethod
    def start_window(cls):
        cls.base = run.fresh_folder(cls.name or cls.__name__)
        home = os.path.join(cls.base, "home")
        os.makedirs(home)
        cls.env = run.korvel_env(**{**run.data_folders(home), "NO_COLOR": "1", **cls.program_env()})
        cls.prepare()
        cls.app = os.path.join(cls.base, "installed", "app")
        cls.binary = program.install_korvel(cls.app, program.GOOD_FFMPEG,
                                            real_ffmpeg=cls.real_ffmpeg and program.real_ffmpeg_built())
        cls.driver = WebDriver(cls.env, os.path.join(cls.base, "korvel.log"))
        try:
            cls.session = Session(cls.driver, cls.binary)
            cls.korvel = Window(cls.env, cls.driver, cls.session)
            cls.page = App(cls.korvel)
            cls.file_list = FileList(cls.korvel)
            cls.properties = Properties(cls.korvel)
            cls.groups = GroupsPane(cls.korvel)
            cls.actions_dialog = ActionsDialog(cls.korvel)
            cls.save = SaveDialogs(cls.korvel)
            cls.tray = Tray(cls.korvel)
            cls.update = UpdateDialog(cls.korvel)
            cls.wait_for_page()
            cls.arrange()
        except BaseException:
            cls.stop_window()
            raise

    @classmethod
    def stop_window(cls):
        session = getattr(cls, "session", None)
        if session is not None:
            session.end()
        cls.driver.stop()
        cls.session = None

    @classmethod
    def wait_for_page(cls):
        """The page in place of the splash, and the failed update check's dialog put away."""
        # A loaded machine may take long to start the webview: the wait is generous.
        cls.session.wait_for("return !document.getElementById('splash')", timeout=120)
        if cls.update_check_fails:
            cls.update.put_away_failed_check()

    @classmethod
    def restart_program(cls, wait=True):
        """The window's program started again by the driver, with the same data folders (the
        page's storage stays); with wait, once its page is up as at the first start."""
        cls.session.end()
        cls.session = Session(cls.driver, cls.binary)
        cls.korvel.attach(cls.session)
        if wait:
            cls.wait_for_page()

    def assertQuietLog(self, allow=None):
        """Nothing in the log but our own lines: no GTK or GLib criticals, no dconf noise."""
        self.assertEqual(program.noise_in(self.driver.text(), allow), [])


class TwoClipsWindow(KorvelWindow):
    """A window of every test's own whose list holds the two clips of a folder of its own (titled
    "Cu"), added through the folder dialog, with the columns beside the list drawn."""

    window_per_test = True

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Clips")
        os.makedirs(cls.folder)
        cls.clips = [os.path.join(cls.folder, name) for name in ("a.mp4", "b.mp4")]
        for clip in cls.clips:
            make_clip(clip, "Cu")

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=2)
        cls.groups.wait_for_columns()

    def apply_and_check_titles(self, title):
        """The open save options confirmed: both clips then hold `title` (exiftool and mutagen
        read it back), and the results dialog is closed."""
        self.save.confirm(APPLY["vi"].format(n=2))
        self.save.wait_wrote(1, 2)
        for clip in self.clips:
            self.assertEqual(both_titles(clip), (title, title), clip)
        self.save.close()
