"""Just the WebDriver these tests need: WebKitWebDriver, and one session of korvel's page."""

import json
import subprocess
import time
import urllib.error
import urllib.request

from . import pictures, program, run

# WebDriver's codes of the keys the tests press.
ESCAPE, BACKSPACE, DELETE = "\ue00c", "\ue003", "\ue017"
PAGE_UP, PAGE_DOWN, END, HOME = "\ue00e", "\ue00f", "\ue010", "\ue011"
ARROW_DOWN = "\ue015"

# The key of an element reference in WebDriver's JSON.
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriver:
    """WebKitWebDriver. With log_path, what the program started by the driver writes (korvel's
    log) goes into that file."""

    def __init__(self, env, log_path=None):
        self.log_path = log_path
        self.log = open(log_path, "w") if log_path else None
        self.port = program.free_port()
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
        self.stop()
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


class Session:
    """korvel started by the driver, and its page."""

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

    def settles(self, script, timeout=60):
        """Whether the script's value turns true within timeout: a wait for a state that the
        assertions after it then check, with their own messages."""
        try:
            self.wait_for(script, timeout)
            return True
        except AssertionError:
            return False

    def element(self, selector, using="xpath"):
        """The WebDriver reference of the first element the selector finds, as its id."""
        found = self.call("POST", "/element", {"using": using, "value": selector})
        return next(iter(found.values()))

    def click(self, xpath):
        self.call("POST", f"/element/{self.element(xpath)}/click", {})
        time.sleep(0.5)

    def hover(self, selector, using="css selector"):
        """Moves the pointer onto the middle of the element."""
        origin = self.call("POST", "/element", {"using": using, "value": selector})
        self.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "origin": origin, "x": 0, "y": 0}]}]})

    def point_and_click(self, xpath):
        """A user's click: the pointer rests on the element first, so that what its arrival
        opens (a tooltip) is in place before the press, as with a hand on a mouse."""
        self.hover(xpath, using="xpath")
        time.sleep(0.3)
        self.click(xpath)

    def send_keys(self, xpath, text):
        """Keystrokes into the element, through WebDriver."""
        self.call("POST", f"/element/{self.element(xpath)}/value", {"text": text})

    def press_key(self, key):
        """One key, down and up, to the focused element (the codes above)."""
        self.call("POST", "/actions", {"actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})
        self.call("DELETE", "/actions")

    def pointer(self, *actions):
        """One chain of WebDriver pointer actions."""
        self.call("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": list(actions)}]})

    def frames(self, count=2):
        """Once the page has drawn count frames since the call."""
        self.run_async("const [n, done] = arguments; let left = n;"
                       "const frame = () => --left > 0 ? requestAnimationFrame(frame) : done();"
                       "requestAnimationFrame(frame);", count)

    def screenshot(self, name):
        """The window as the user sees it: its part of the screen, once the page has drawn two
        frames since the call (what a dialog or menu over it shows is in the picture too)."""
        self.frames(2)
        rect = self.call("GET", "/window/rect")
        return pictures.capture(run.korvel_env(), name,
                                [rect["x"], rect["y"], rect["width"], rect["height"]])

    def end(self):
        try:
            self.driver.request("DELETE", f"/session/{self.id}", timeout=20)
        except (RuntimeError, OSError):
            pass  # the window may have closed itself
