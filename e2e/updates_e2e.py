"""End-to-end tests of the HTTP client and the updater: the real program in a real window,
talking to a local HTTPS server (tests/support/https_server.py) whose CA only this test build
trusts. Run through e2e/run-updates, which makes the build these tests need.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

import korvel_e2e as k

PORT = 47831  # the API host of the build made by e2e/run-updates
HOST = f"https://localhost:{PORT}"
KEY = os.path.join(k.HERE, "fixtures", "updater-test.key")
SERVER_SCRIPT = os.path.join(k.SOURCE, "tests", "support", "https_server.py")

NEW_PROGRAM = "#!/bin/sh\necho \"started $*\" > \"$(dirname \"$0\")/../new-program-started\"\n"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(folder):
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{folder}/ca.key",
            "-out", f"{folder}/ca.pem", "-days", "2", "-subj", "/CN=Korvel e2e CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{folder}/server.key", "-out",
            f"{folder}/server.csr", "-subj", "/CN=localhost")
    with open(f"{folder}/san.ext", "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", f"{folder}/server.csr", "-CA", f"{folder}/ca.pem", "-CAkey",
            f"{folder}/ca.key", "-CAcreateserial", "-out", f"{folder}/server.pem", "-days", "2",
            "-extfile", f"{folder}/san.ext")


def make_package(path, program):
    """A tar.gz of a program folder holding just the program and a stand-in FFmpeg."""
    staging = tempfile.mkdtemp(dir=os.path.dirname(path))
    with open(os.path.join(staging, "korvel"), "w") as f:
        f.write(program)
    os.chmod(os.path.join(staging, "korvel"), 0o755)
    os.makedirs(os.path.join(staging, "binaries"))
    with open(os.path.join(staging, "binaries", "ffmpeg"), "w") as f:
        f.write(k.GOOD_FFMPEG)
    with tarfile.open(path, "w:gz") as tar:
        tar.add(staging, arcname=".")
    shutil.rmtree(staging)


def sign(path, key=KEY):
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-t", "korvel e2e"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


class Updates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = os.path.join(k.WORK, "served")
        os.makedirs(cls.files)
        make_certificates(k.WORK)
        cls.server = subprocess.Popen(
            [sys.executable, SERVER_SCRIPT, f"{k.WORK}/server.pem", f"{k.WORK}/server.key",
             cls.files, str(PORT)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        assert cls.server.stdout.readline().strip() == str(PORT).encode()
        cls.app = os.path.join(k.WORK, "install", "app")
        cls.binary = k.install_korvel(cls.app, k.GOOD_FFMPEG)
        cls.driver = k.WebDriver(k.korvel_env(NO_COLOR="1", KORVEL_TEST_CA_FILE=f"{k.WORK}/ca.pem"))
        cls.session = k.Session(cls.driver, cls.binary)
        cls.session.wait_for("return !document.getElementById('splash')", timeout=60)
        cls.session.run_async(
            "const done = arguments[0]; window.__updateEvents = [];"
            "window.__KORVEL_IPC__.listen('korvel://updater-download',"
            " p => window.__updateEvents.push(JSON.parse(p))); setTimeout(done, 200);")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.end()
        except Exception:
            pass  # the program has been replaced
        cls.driver.stop()
        cls.server.stdin.close()
        cls.server.wait(10)

    def serve_manifest(self, version, package, key=KEY, signed=True):
        path = os.path.join(self.files, package)
        entry = {"url": f"{HOST}/files/{package}"}
        if signed:
            entry["signature"] = sign(path, key)
        manifest = {"version": version, "notes": "e2e", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": entry}}
        with open(os.path.join(self.files, "latest.json"), "w") as f:
            json.dump(manifest, f)

    def events(self):
        return self.session.run("const e = window.__updateEvents; window.__updateEvents = []; return e;")

    def test_1_http_get_reaches_only_the_channel(self):
        s = self.session
        rid = s.invoke("plugin:http|fetch", {"clientConfig": {"method": "GET",
                                                               "url": f"{HOST}/channel/bytes"}})
        self.assertIn("ok", rid)
        head = s.invoke("plugin:http|fetch_send", {"rid": rid["ok"]})["ok"]
        self.assertEqual((head["status"], head["statusText"]), (200, "OK"))
        names = {name.lower(): value for name, value in head["headers"]}
        self.assertEqual(names["x-manifest-signature"], "hdr..sig")
        body = s.invoke("plugin:http|fetch_read_body", {"rid": head["rid"]})["ok"]
        self.assertEqual(bytes(body), bytes(range(256)) + b"\r\n\r\n")
        for url in (f"{HOST}/updates/korvel/stable/latest.json", f"http://localhost:{PORT}/channel/x",
                    "https://localhost:1/channel/keys", f"{HOST}/channel/../updates/x"):
            refused = s.invoke("plugin:http|fetch", {"clientConfig": {"url": url}})
            self.assertIn("err", refused, url)
            self.assertRegex(refused["err"], "outside the permitted scope|not a plain https address")

    def test_2_no_offer_for_the_same_version(self):
        make_package(os.path.join(self.files, "same.tar.gz"), NEW_PROGRAM)
        self.serve_manifest(k.VERSION, "same.tar.gz")
        self.assertEqual(self.session.invoke("plugin:updater|check"), {"ok": None})

    def test_3_tampered_package_is_refused_and_nothing_is_unpacked(self):
        path = os.path.join(self.files, "tampered.tar.gz")
        make_package(path, NEW_PROGRAM)
        self.serve_manifest("1.2.0", "tampered.tar.gz")
        with open(path, "r+b") as f:  # one byte changed after signing
            f.seek(40)
            byte = f.read(1)
            f.seek(40)
            f.write(bytes([byte[0] ^ 1]))
        s = self.session
        offer = s.invoke("plugin:updater|check")["ok"]
        self.assertEqual((offer["version"], offer["currentVersion"]), ("1.2.0", k.VERSION))
        self.events()
        refused = s.invoke("plugin:updater|download", {"rid": offer["rid"]})
        self.assertIn("err", refused)
        self.assertIn("is refused and was not installed: the signature does not match",
                      refused["err"])
        installed = s.invoke("plugin:updater|install", {"rid": offer["rid"]})
        self.assertIn("has not been downloaded and verified", installed["err"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))), ["app"])

    def test_3b_unsigned_or_other_key_is_refused(self):
        path = os.path.join(self.files, "other.tar.gz")
        make_package(path, NEW_PROGRAM)
        self.serve_manifest("1.2.0", "other.tar.gz", signed=False)
        s = self.session
        self.assertEqual(s.invoke("plugin:updater|check"),
                         {"err": "the update 1.2.0 package is not signed"})
        other = os.path.join(k.WORK, "other.key")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", other + ".pub", "-s", other],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.serve_manifest("1.2.0", "other.tar.gz", key=other)
        offer = s.invoke("plugin:updater|check")["ok"]
        refused = s.invoke("plugin:updater|download", {"rid": offer["rid"]})
        self.assertIn("the signature was made with key", refused["err"])
        self.assertIn("not with the update key 418CF770BD4F7B4F", refused["err"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))), ["app"])

    def test_4_good_package_downloads_with_progress_installs_and_starts(self):
        path = os.path.join(self.files, "good.tar.gz")
        make_package(path, NEW_PROGRAM)
        self.serve_manifest("1.2.0", "good.tar.gz")
        s = self.session
        s.screenshot("updates-before-install.png")
        offer = s.invoke("plugin:updater|check")["ok"]
        self.events()
        self.assertEqual(s.invoke("plugin:updater|download", {"rid": offer["rid"]}), {"ok": None})
        events = self.events()
        size = os.path.getsize(path)
        self.assertEqual(events[0], {"rid": offer["rid"], "event": "Started",
                                     "data": {"contentLength": size}})
        self.assertEqual(events[-1], {"rid": offer["rid"], "event": "Finished"})
        self.assertEqual(sum(e["data"]["chunkLength"] for e in events[1:-1]), size)
        self.assertTrue(all(e["event"] == "Progress" for e in events[1:-1]))

        try:
            self.assertEqual(s.invoke("plugin:updater|install", {"rid": offer["rid"]}),
                             {"ok": None})
        except RuntimeError:
            pass  # the program closed before its answer reached the page: that is the point
        marker = os.path.join(os.path.dirname(self.app), "new-program-started")
        deadline = time.time() + 30
        while time.time() < deadline and not os.path.exists(marker):
            time.sleep(0.1)
        with open(marker) as f:
            self.assertEqual(f.read(), "started --automation\n")
        with open(os.path.join(self.app, "korvel")) as f:
            self.assertEqual(f.read(), NEW_PROGRAM)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))),
                         ["app", "new-program-started"])


def main():
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    k.BUILD = os.path.abspath(args.build)
    k.WORK = tempfile.mkdtemp(prefix="korvel-e2e-updates-")
    os.makedirs(k.ARTIFACTS, exist_ok=True)
    xvfb, display = k.start_xvfb()
    k.ENV.update({
        "DISPLAY": display,
        "HOME": os.path.join(k.WORK, "home"),
        "XDG_DATA_HOME": os.path.join(k.WORK, "home", "data"),
        "XDG_CACHE_HOME": os.path.join(k.WORK, "home", "cache"),
        "XDG_CONFIG_HOME": os.path.join(k.WORK, "home", "config"),
        "LANG": "C.UTF-8",
    })
    os.makedirs(k.ENV["HOME"])
    try:
        program = unittest.main(module=__name__, argv=[sys.argv[0]] + rest, exit=False,
                                verbosity=2)
        ok = program.result.wasSuccessful()
    finally:
        xvfb.terminate()
        xvfb.wait(10)
        shutil.rmtree(k.WORK, ignore_errors=True)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
