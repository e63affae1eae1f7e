"""End-to-end tests of what the page cannot do in the real window: reach this machine's port 80
through the *.localhost names WebKit sends to loopback, or any other host past the policy; leave
the app's page, by a navigation or a link dropped on the window. A dropped file still loads.

Run with e2e/run or on its own:
    python3 e2e/page_limits_e2e.py --build build/release [-k Name]
"""

import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run, xinput  # noqa: E402
from support.window import KorvelWindow  # noqa: E402

PAGE = "korvel://localhost/index.html"

# Listens on port 80 of the loopback interface (IPv4 and, where there is one, IPv6), prints
# "ready" once it has taken a connection of its own, then one line for every connection that
# comes, with the first bytes it sent.
LISTENER = r"""
import socket, threading
listeners = []
for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
    try:
        s = socket.socket(family)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, 80))
        s.listen(64)
        listeners.append(s)
    except OSError:
        if family == socket.AF_INET:
            raise
lock = threading.Lock()
def serve(s):
    while True:
        c, peer = s.accept()
        c.settimeout(2)
        try:
            data = c.recv(120)
        except OSError:
            data = b""
        c.close()
        with lock:
            print("control" if data == b"control" else repr(data), flush=True)
for s in listeners:
    threading.Thread(target=serve, args=(s,), daemon=True).start()
with socket.create_connection(("127.0.0.1", 80)) as c:
    c.sendall(b"control")
threading.Event().wait()
"""

# Every way the page could reach an address of this machine; each settles with what it saw.
# The policy's violations are collected on the side.
PROBES = r"""
const done = arguments[0];
window.__violated = window.__violated || [];
document.addEventListener('securitypolicyviolation',
  e => window.__violated.push(e.violatedDirective));
const settle = (name, start) => new Promise(resolve => {
  const timer = setTimeout(() => resolve([name, 'pending']), 3000);
  const end = how => { clearTimeout(timer); resolve([name, how]); };
  try { start(end); } catch (e) { end('threw ' + e.name); }
});
const image = url => end => {
  const img = new Image();
  img.onload = () => end('loaded');
  img.onerror = () => end('failed');
  img.src = url;
};
const probes = [
  settle('fetch POST ipc.localhost', end => fetch('http://ipc.localhost/invoke',
    {method: 'POST', body: 'x', mode: 'no-cors'}).then(() => end('answered'), () => end('failed'))),
  settle('fetch asset.localhost', end => fetch('http://asset.localhost/x',
    {mode: 'no-cors'}).then(() => end('answered'), () => end('failed'))),
  settle('fetch localhost', end => fetch('http://localhost/x',
    {mode: 'no-cors'}).then(() => end('answered'), () => end('failed'))),
  settle('fetch 127.0.0.1', end => fetch('http://127.0.0.1/x',
    {mode: 'no-cors'}).then(() => end('answered'), () => end('failed'))),
  settle('image asset.localhost', image('http://asset.localhost/x.png')),
  settle('image ipc.localhost', image('http://ipc.localhost/x.png')),
  settle('beacon ipc.localhost', end => end('sent ' + navigator.sendBeacon('http://ipc.localhost/b', 'x'))),
  settle('websocket ipc.localhost', end => {
    const ws = new WebSocket('ws://ipc.localhost/');
    ws.onopen = () => end('open');
    ws.onerror = () => end('failed');
  }),
  settle('event source ipc.localhost', end => {
    const es = new EventSource('http://ipc.localhost/es');
    es.onopen = () => end('open');
    es.onerror = () => { es.close(); end('failed'); };
  }),
  settle('worker ipc.localhost', end => {
    const worker = new Worker('http://ipc.localhost/w.js');
    worker.onerror = () => end('failed');
  }),
  settle('worker of the page', end => {
    const worker = new Worker('/worker.js');
    worker.onerror = () => end('failed');
  }),
  settle('frame ipc.localhost', end => {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.onload = () => end('loaded');
    frame.src = 'http://ipc.localhost/frame';
    document.body.appendChild(frame);
  }),
  settle('form POST ipc.localhost', end => {
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = 'http://ipc.localhost/form';
    form.style.display = 'none';
    document.body.appendChild(form);
    form.submit();
    setTimeout(() => end('submitted'), 500);
  }),
];
Promise.all(probes).then(done);
"""


def korvel_pid(binary, timeout=10):
    """The process of the korvel started from binary (by WebKitWebDriver)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == binary:
                        return int(entry)
                except OSError:
                    pass
        time.sleep(0.2)
    raise AssertionError(f"no process runs {binary}")


class Port80:
    """The listener, in the network namespace the window runs in."""

    def __init__(self, pid):
        command = [sys.executable, "-c", LISTENER]
        if os.readlink(f"/proc/{pid}/ns/net") != os.readlink("/proc/self/ns/net"):
            command = ["nsenter", f"--net=/proc/{pid}/ns/net"] + command
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.arrived = []
        line = self.process.stdout.readline().strip()
        if line != "control":
            self.process.kill()
            raise AssertionError("nothing listens on port 80 of the loopback interface: "
                                 + self.process.communicate()[1])
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            self.arrived.append(line.strip())

    def stop(self):
        self.process.kill()
        self.process.communicate()


class PageLimits(KorvelWindow):
    """A window of every test's own: one test loads the page again if it can, another lists a
    file."""

    name = "page-limits"
    window_per_test = True

    def mark_page(self):
        """A mark that only this page holds: a page loaded again or replaced has none."""
        self.session.run("window.__stayed = 'here'; window.__drops = [];"
                         "if (!window.__dropsHeard) window.__dropsHeard ="
                         " window.__KORVEL_IPC__.listen('korvel://drag-drop',"
                         " p => window.__drops.push(JSON.parse(p)));")

    def assertPageStayed(self, what):
        s = self.session
        self.assertEqual(s.run("return [location.href, window.__stayed]"), [PAGE, "here"], what)
        self.assertEqual(s.invoke("plugin:app|version"), {"ok": run.VERSION}, what)

    def test_the_page_reaches_nothing_on_port_80_of_this_machine(self):
        if os.geteuid() != 0:
            self.skipTest("listening on port 80 needs root")
        listener = Port80(korvel_pid(self.binary))
        try:
            self.mark_page()
            outcomes = dict(self.session.run_async(PROBES))
            # What got past the page would have arrived by the time its probe settled; the
            # listener is given a moment to print it.
            time.sleep(1)
            self.assertEqual(listener.arrived, [], outcomes)
        finally:
            listener.stop()
        for name in ("fetch POST ipc.localhost", "fetch asset.localhost", "fetch localhost",
                     "fetch 127.0.0.1", "websocket ipc.localhost", "event source ipc.localhost"):
            self.assertIn(outcomes[name], ("failed", "threw SecurityError"), name)
        for name in ("image asset.localhost", "image ipc.localhost"):
            self.assertEqual(outcomes[name], "failed", name)
        self.assertNotEqual(outcomes["frame ipc.localhost"], "pending")
        violated = set(self.session.run("return window.__violated"))
        self.assertLessEqual({"connect-src", "img-src", "frame-src", "worker-src", "form-action"},
                             violated)
        self.assertPageStayed("after the probes")

    def test_navigations_leave_the_page_as_it_is(self):
        s = self.session
        s.run("const a = document.createElement('a'); a.id = 'blank-link'; a.href = 'about:blank';"
              "a.textContent = 'blank'; document.body.appendChild(a);")
        for script in ("location.href = 'about:blank'",
                       "location.replace('about:blank')",
                       "window.open('about:blank', '_self')",
                       "document.getElementById('blank-link').click()",
                       "location.reload()",
                       "location.assign('/index.html')",
                       "location.href = 'korvel://localhost/brand-logo.png'"):
            with self.subTest(script):
                self.mark_page()
                # From a timer: the call itself answers WebDriver before anything would go.
                s.run(f"setTimeout(() => {{ {script}; }}, 0);")
                time.sleep(1)
                self.assertPageStayed(script)
        s.screenshot("page-limits-after-navigations.png")

    def test_dropped_links_are_ignored_and_a_dropped_file_still_loads(self):
        s = self.session
        for link in ("about:blank", PAGE):
            with self.subTest(link):
                self.mark_page()
                xinput.drop_on_window([link], self.env, lambda: time.sleep(1.5))
                self.assertPageStayed(link)
                self.assertEqual(s.run("return window.__drops"), [])
        clip = os.path.join(self.base, "dropped clip.mp4")
        files.make_clip(clip, "Dropped")
        self.mark_page()
        xinput.drop_on_window([clip], self.env, lambda: self.file_list.wait_for_count(1, 30))
        self.assertEqual(s.run("return window.__drops"), [{"type": "drop", "paths": [clip]}])
        self.assertEqual(self.file_list.listed(), [clip])
        self.assertPageStayed("after the file")
        s.screenshot("page-limits-dropped-file.png")
        self.assertQuietLog()


if __name__ == "__main__":
    run.main(module=__name__)
