"""End-to-end tests of the HTTP client, the updater and the notification channel: the real
program in a real window, talking to a local HTTPS server (tests/support/https_server.py) whose CA
only this test build trusts. Run through e2e/run-updates, which makes the build these tests need
(its page carries the channel's test root key, e2e/fixtures/channel-root-test.pem).
"""

import base64
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402

PORT = 47831  # the API host of the build made by e2e/run-updates
HOST = f"https://localhost:{PORT}"
KEY = os.path.join(k.HERE, "fixtures", "updater-test.key")
CHANNEL_ROOT = os.path.join(k.HERE, "fixtures", "channel-root-test.pem")
SERVED = None  # the server's folder, set by https_server()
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


def make_package(path, program, filler=0):
    """A tar.gz of a program folder holding the program, a stand-in FFmpeg and, when asked,
    filler bytes that do not compress (so that a download takes more than one chunk)."""
    staging = tempfile.mkdtemp(dir=os.path.dirname(path))
    with open(os.path.join(staging, "korvel"), "w") as f:
        f.write(program)
    os.chmod(os.path.join(staging, "korvel"), 0o755)
    os.makedirs(os.path.join(staging, "binaries"))
    with open(os.path.join(staging, "binaries", "ffmpeg"), "w") as f:
        f.write(k.GOOD_FFMPEG)
    if filler:
        with open(os.path.join(staging, "filler.bin"), "wb") as f:
            f.write(os.urandom(filler))
    with tarfile.open(path, "w:gz") as tar:
        tar.add(staging, arcname=".")
    shutil.rmtree(staging)


def sign(path, key=KEY):
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-t", "korvel e2e"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


# ---- the notification channel: a key set signed by the root key, manifests signed by a set key ----

def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def ed25519_sign(pem, data):
    """An Ed25519 signature of data by the private key in pem (openssl, no library of ours)."""
    with tempfile.NamedTemporaryFile(dir=k.WORK) as message:
        message.write(data)
        message.flush()
        return subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", pem, "-in",
                               message.name], check=True, capture_output=True).stdout


def ed25519_public(pem):
    """The raw 32 bytes of the public half of pem."""
    der = subprocess.run(["openssl", "pkey", "-in", pem, "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    return der[-32:]


def write_atomically(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


class ChannelService:
    """What the maker's channel service publishes, as files for the local server: a key set of
    one signing key, signed by the root key, and manifests signed by that key (detached JWS)."""

    KID = "e2e-2026"

    def __init__(self, folder):
        self.folder = folder
        self.signer = os.path.join(k.WORK, "channel-signer.pem")
        openssl("genpkey", "-algorithm", "ed25519", "-out", self.signer)
        active = [{"kty": "OKP", "crv": "Ed25519", "x": b64url(ed25519_public(self.signer)),
                   "kid": self.KID}]
        canonical = json.dumps(active, separators=(",", ":")).encode()
        keys = {"active": active, "rootSignature": b64url(ed25519_sign(CHANNEL_ROOT, canonical)),
                "issuedAt": "2026-01-01T00:00:00Z", "validUntil": "2099-01-01T00:00:00Z"}
        write_atomically(os.path.join(folder, "keys.json"), json.dumps(keys).encode())

    def publish(self, manifest):
        body = json.dumps(manifest, ensure_ascii=False).encode()
        header = b64url(json.dumps({"alg": "EdDSA", "typ": "JWT", "kid": self.KID},
                                   separators=(",", ":")).encode())
        signature = ed25519_sign(self.signer, f"{header}.{b64url(body)}".encode())
        write_atomically(os.path.join(self.folder, "manifest.sig"),
                         f"{header}..{b64url(signature)}".encode())
        write_atomically(os.path.join(self.folder, "manifest.json"), body)

    def withdraw(self):
        for name in ("keys.json", "manifest.json", "manifest.sig"):
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))


def ago(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() - seconds))


def channel_manifest(version, notifications=(), policy=None):
    return {
        "schema_version": 2, "manifest_version": version, "issued_at": ago(60),
        "expires_at": "2099-01-01T00:00:00Z", "channel": "stable",
        "update_policy": {"korvel": policy} if policy else {}, "maintenance": None,
        "providers": {},
        "kill_switches": {"disable_provider": [], "disable_capcut_effects": [],
                          "force_disable_features": []},
        "notifications": list(notifications), "feature_flags": {},
    }


def notice(id, title, body, published, severity="info", category="announcement", cta=None,
           locale=None):
    return {
        "id": id, "publishedAt": published, "expiresAt": "2099-01-01T00:00:00Z",
        "severity": severity, "category": category,
        "audience": {"app": "korvel", "channel": "stable", "min_version": None,
                     "max_version": None, "locale": locale, "rollout_pct": 100},
        "content": {"title_vi": title, "body_vi_md": body, "cta": cta},
    }


def update_manifest(version, url, signature):
    manifest = {"version": version, "notes": "e2e", "pub_date": "2026-12-01T00:00:00Z",
                "platforms": {"linux-x86_64": {"url": url, "signature": signature}}}
    write_atomically(os.path.join(SERVED, "latest.json"), json.dumps(manifest).encode())


def update_checks():
    """How many update checks the server has answered."""
    try:
        with open(os.path.join(SERVED, "requests.log")) as f:
            return sum(1 for line in f if line.strip() == "/updates/korvel/stable/latest.json")
    except FileNotFoundError:
        return 0


def wait_for_update_checks(count, timeout=60):
    deadline = time.time() + timeout
    while update_checks() < count:
        if time.time() > deadline:
            raise AssertionError(f"the server did not answer {count} update checks")
        time.sleep(0.1)


def program_of(driver, binary):
    """The process id of the korvel that the driver started from binary."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0].decode()
        except (OSError, ValueError, IndexError):
            continue
        if parent == driver.process.pid and program == binary:
            return int(entry)
    raise AssertionError(f"no {binary} started by the driver")


def has_ended(pid):
    """The process is gone, or has ended and waits for its parent to collect it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def assert_new_program_started(test, app):
    """After an install: the program in the folder is the new one, and it was started."""
    marker = os.path.join(os.path.dirname(app), "new-program-started")
    deadline = time.time() + 30
    while time.time() < deadline and not os.path.exists(marker):
        time.sleep(0.1)
    with open(marker) as f:
        test.assertEqual(f.read(), "started --automation\n")
    with open(os.path.join(app, "korvel")) as f:
        test.assertEqual(f.read(), NEW_PROGRAM)


def install_fake_opener(folder, env):
    """The desktop's handler of web, mail and telephone links, as GIO finds it with env's data
    folders: a program that writes down each address it is handed. Returns the file it writes
    to."""
    record = os.path.join(folder, "opened-links")
    opener = os.path.join(folder, "fake-opener")
    with open(opener, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
    os.chmod(opener, 0o755)
    applications = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    schemes = ("http", "https", "mailto", "tel")
    with open(os.path.join(applications, "korvel-e2e-opener.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=e2e opener\nNoDisplay=true\n"
                f"Exec={opener} %u\n"
                "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" +
                "".join(f"x-scheme-handler/{s}=korvel-e2e-opener.desktop\n" for s in schemes))
    return record


NOTICES = [
    notice("tip", "Mẹo: giữ Shift để chọn nhiều tệp",
           "Giữ Shift rồi bấm để chọn một dải tệp liền nhau.", ago(36 * 3600), category="tip"),
    notice("security", "Cập nhật bảo mật quan trọng cho bản 1.1.x",
           "Bản 1.2.0 sửa lỗi đọc tệp MP4 hỏng có thể làm treo chương trình.", ago(120),
           severity="critical", category="security",
           cta={"label_vi": "Xem chi tiết", "url": "https://korvel.example/security/2026-12"}),
    notice("maintenance", "Bảo trì máy chủ cập nhật", "Máy chủ cập nhật nghỉ 30 phút tối Chủ nhật.",
           ago(3 * 86400), severity="warning"),
    notice("english-only", "Chỉ cho giao diện tiếng Anh", "", ago(600), locale="en"),
]

BELL = "//button[@data-testid='notification-bell']"
TRAY = "[data-testid=notification-tray]"
FORCE = "//div[@aria-labelledby='force-update-title']"
MODAL = "//div[@aria-labelledby='update-modal-title']"


class UpdateServiceWindow(k.KorvelWindow):
    """A window of the test build, whose update service is the local server: its start-up check
    is answered, and its program folder holds the stand-in FFmpeg only (an update replaces it)."""

    real_ffmpeg = False
    update_check_fails = False

    @classmethod
    def program_env(cls):
        return {"KORVEL_TEST_CA_FILE": f"{k.WORK}/ca.pem"}

    @classmethod
    def serve_channel(cls, revision, notices, package):
        """The channel with its notices, an update manifest naming the running version with a
        signed package, and a stand-in for the program that opens links."""
        cls.service = ChannelService(SERVED)
        cls.service.publish(channel_manifest(revision, notices))
        path = os.path.join(SERVED, package)
        make_package(path, NEW_PROGRAM)
        update_manifest(k.VERSION, f"{HOST}/files/{package}", sign(path))
        cls.opened = install_fake_opener(cls.base, cls.env)


class ChannelWindow(UpdateServiceWindow):
    """The bell, its tray, a notice and its call to action, then the forced update through the
    update dialog: a tampered package refused, a good one downloaded with progress, installed,
    and the new program started. Both themes and both languages are photographed."""

    name = "channel"

    @classmethod
    def prepare(cls):
        cls.serve_channel(3, NOTICES, "same-channel.tar.gz")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Each page checks for an update 5 s after it loads, whatever the state of the update
        # dialog (a check runs from "available" and "error" too). The tests let that check come
        # and go before they act, so that it never replaces a state they are looking at.
        wait_for_update_checks(1)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        # Nothing of it is left for the next tests' window.
        cls.service.withdraw()
        update_manifest(k.VERSION, f"{HOST}/files/same-channel.tar.gz",
                        sign(os.path.join(SERVED, "same-channel.tar.gz")))

    def badge(self):
        return self.session.run("const b = document.querySelector('[data-testid=bell-badge]');"
                                " return b && b.textContent;")

    def look(self, theme, locale):
        self.session.set_look(theme, locale, point=False)

    def look_under_dialog(self, theme, locale):
        """The look set through its toggles while a dialog covers them: a script's click still
        reaches them, as a keyboard's would."""
        s = self.session
        labels = ("Tối", "Dark") if theme == "dark" else ("Sáng", "Light")
        s.run("const [labels, text] = arguments; const buttons = [...document.querySelectorAll('button')];"
              "buttons.find(b => labels.includes(b.getAttribute('aria-label'))).click();"
              "buttons.find(b => b.textContent.trim() === text).click();", list(labels), locale.upper())
        s.wait_for("return document.documentElement.classList.contains('dark') === "
                   + ("true" if theme == "dark" else "false"))
        s.wait_for(f"return document.documentElement.lang === '{locale}'")

    def open_tray(self):
        self.session.click(BELL)
        self.session.wait_for(f"return !!document.querySelector('{TRAY}')")

    def close_tray(self):
        self.session.press_key("\ue00c")  # Escape
        self.session.wait_for(f"return !document.querySelector('{TRAY}')")

    def tray_ids(self):
        return self.session.run(f"return [...document.querySelectorAll('{TRAY} [data-notice-id]')]"
                                ".map(r => r.dataset.noticeId)")

    def test_1_bell_tray_notice_and_call_to_action(self):
        s = self.session
        # Critical, warning and info reach this window; the English-only notice does not.
        s.wait_for("return document.querySelector('[data-testid=bell-badge]')?.textContent === '3'",
                   timeout=30)
        texts = {"vi": ("Thông báo", "Đánh dấu đã đọc tất cả", "Hôm kia"),
                 "en": ("Notifications", "Mark all as read", "Hôm kia")}
        for theme, locale in (("dark", "vi"), ("light", "vi"), ("light", "en"), ("dark", "en")):
            self.look(theme, locale)
            self.open_tray()
            self.assertEqual(self.tray_ids(), ["security", "maintenance", "tip"])
            tray = s.run(f"return document.querySelector('{TRAY}').textContent")
            for text in texts[locale]:
                self.assertIn(text, tray, f"{theme}/{locale}")
            self.session.screenshot(f"channel-tray-{theme}-{locale}.png")
            self.close_tray()

        # A notice opens over the tray and is read from then on.
        for theme, locale in (("dark", "en"), ("light", "vi")):
            self.look(theme, locale)
            self.open_tray()
            s.click(f"//*[@data-notice-id='maintenance']")
            view = "//div[@role='dialog' and @aria-label='Bảo trì máy chủ cập nhật']"
            s.wait_for(f"return !!document.evaluate(\"{view}\", document, null, 9, null).singleNodeValue")
            self.assertIn("Máy chủ cập nhật nghỉ 30 phút tối Chủ nhật.",
                          s.run("return document.querySelector('[data-testid=notice-overlay]').textContent"))
            self.session.screenshot(f"channel-notice-{theme}-{locale}.png")
            if locale == "en":
                # Its close button is a press outside the tray: both go.
                s.click("//*[@data-testid='notice-overlay']//button[@aria-label]")
            else:
                s.press_key("\ue00c")  # and so does Escape
            s.wait_for("return !document.querySelector('[data-testid=notice-overlay]')")
            s.wait_for(f"return !document.querySelector('{TRAY}')")
        self.assertEqual(self.badge(), "2")

        # The call to action goes to the desktop's link handler, and the notice counts as read.
        self.open_tray()
        s.click("//*[@data-notice-id='security']//button[normalize-space()='Xem chi tiết']")
        deadline = time.time() + 20
        while time.time() < deadline and not os.path.exists(self.opened):
            time.sleep(0.1)
        with open(self.opened) as f:
            self.assertEqual(f.read(), "https://korvel.example/security/2026-12\n")
        s.wait_for("return document.querySelector('[data-testid=bell-badge]')?.textContent === '1'")
        self.close_tray()  # Escape, after the link's button took the click
        self.open_tray()
        s.click(BELL)  # the bell closes its tray too
        s.wait_for(f"return !document.querySelector('{TRAY}')")
        inbox = json.loads(s.run("return localStorage.getItem('velmora:channel:inbox-state:v1')"))
        self.assertEqual(sorted(inbox), ["maintenance", "security"])
        self.assertTrue(all(entry["readAt"] for entry in inbox.values()))

    def restart(self):
        """A new page, in a new start of the program (the window never loads its page again),
        once its start-up update check has been answered (no other check runs meanwhile: the
        last page's was answered before, and the test waits for its own). The page's storage
        stays."""
        before = update_checks()
        self.session.end()
        ChannelWindow.session = k.Session(self.driver, self.binary)
        self.session.wait_for(
            "return document.readyState === 'complete' && !document.getElementById('splash')",
            timeout=60)
        wait_for_update_checks(before + 1)

    def check_until_offered(self, title="Đã có bản cập nhật mới"):
        """The force dialog's check, pressed again while a press finds the page still busy with
        the start-up check (which the answer to has only just left the server)."""
        s = self.session
        shown = f"return document.getElementById('update-modal-title')?.textContent === '{title}'"
        deadline = time.time() + 30
        while not s.run(shown):
            self.assertLess(time.time(), deadline, f"no update dialog \"{title}\"")
            if s.run("return !!document.getElementById('force-update-title')"):
                try:
                    s.click(f"{FORCE}//button[normalize-space()='Check for update']")
                except RuntimeError:
                    pass  # the offer came meanwhile and took the button away
            try:
                s.wait_for(shown, timeout=5)
            except AssertionError:
                pass

    def test_2_forced_update_dialog_gives_way_to_the_update_offer(self):
        s = self.session
        self.look("dark", "vi")
        self.service.publish(channel_manifest(4, NOTICES, {
            "min_version": "1.2.0", "message_vi": "Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới."}))
        self.restart()
        s = self.session
        s.wait_for("return !!document.getElementById('force-update-title')", timeout=30)
        force = s.run("return document.querySelector('[aria-labelledby=force-update-title]').textContent")
        self.assertIn("Phiên bản đang dùng: 1.1.6\nYêu cầu tối thiểu: 1.2.0", force)
        self.assertIn("Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới.", force)
        s.press_key("\ue00c")  # Escape does not put it away
        self.assertTrue(s.run("return !!document.getElementById('force-update-title')"))
        self.session.screenshot("channel-force-update-dark-vi.png")
        # The other look, set as the toggles store it (the dialog covers them), after a restart
        # of the page.
        s.run("localStorage.setItem('qelm-theme-mode', 'light');"
              "const l = JSON.parse(localStorage.getItem('korvel-locale-v1'));"
              "l.state.locale = 'en'; localStorage.setItem('korvel-locale-v1', JSON.stringify(l));")
        self.restart()
        s = self.session
        s.wait_for("return document.getElementById('force-update-title')?.textContent === 'Update required'",
                   timeout=30)
        self.assertIn("Current version: 1.1.6\nMinimum required: 1.2.0",
                      s.run("return document.querySelector('[aria-labelledby=force-update-title]').textContent"))
        self.session.screenshot("channel-force-update-light-en.png")

        # The maker offers 1.2.0, first as a package changed after signing.
        tampered = os.path.join(SERVED, "channel-tampered.tar.gz")
        make_package(tampered, NEW_PROGRAM)
        signature = sign(tampered)
        with open(tampered, "r+b") as f:
            f.seek(40)
            byte = f.read(1)
            f.seek(40)
            f.write(bytes([byte[0] ^ 1]))
        update_manifest("1.2.0", f"{HOST}/files/channel-tampered.tar.gz", signature)
        self.check_until_offered()
        modal = s.run("return document.querySelector('[aria-labelledby=update-modal-title]').textContent")
        self.assertIn("Phiên bản mới 1.2.0 đã sẵn sàng. Tải về để cập nhật.", modal)
        self.assertNotIn("Để sau", modal)  # not while the update is required
        self.assertFalse(s.run("return !!document.getElementById('force-update-title')"))
        self.session.screenshot("channel-update-offer-light-en.png")

    def test_3_the_tampered_package_is_refused_the_good_one_installed(self):
        s = self.session
        s.click(f"{MODAL}//button[normalize-space()='Tải về']")
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Cập nhật gặp lỗi'",
                   timeout=30)
        error = s.run("return document.querySelector('[aria-labelledby=update-modal-title]').textContent")
        self.assertIn("Không kiểm tra/tải được bản cập nhật. Thử lại sau.", error)
        self.assertIn("is refused and was not installed: the signature does not match", error)
        self.assertNotIn("Để sau", error)
        self.session.screenshot("channel-update-refused-light-en.png")
        self.assertEqual(os.listdir(os.path.dirname(self.app)), ["app"])

        # Then a good package, whose second half the server holds back until the test lets it go.
        good = os.path.join(SERVED, "channel-good.tar.gz")
        make_package(good, NEW_PROGRAM, filler=256 * 1024)
        update_manifest("1.2.0", f"{HOST}/files-held/channel-good.tar.gz", sign(good))
        self.look_under_dialog("dark", "vi")
        s.click(f"{MODAL}//button[normalize-space()='Thử lại']")
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Đã có bản cập nhật mới'",
                   timeout=30)
        s.click(f"{MODAL}//button[normalize-space()='Tải về']")
        s.wait_for("return /Đang tải 1\\.2\\.0\\.\\.\\. 50%/.test(document.querySelector("
                   "'[aria-labelledby=update-modal-title]')?.textContent ?? '')", timeout=30)
        self.assertEqual(s.run("return document.querySelector('[aria-labelledby=update-modal-title] "
                               "[role=progressbar]').getAttribute('aria-valuenow')"), "50")
        self.assertEqual(s.run("return document.querySelector('[data-testid=bell-download-dot]')"
                               "?.getAttribute('aria-label')"), "Đang tải bản cập nhật... 50%")
        self.session.screenshot("channel-update-progress-dark-vi.png")
        with open(good + ".release", "w"):
            pass
        s.wait_for("return document.getElementById('update-modal-title')?.textContent === 'Đã tải xong bản cập nhật'",
                   timeout=30)
        self.session.screenshot("channel-update-downloaded-dark-vi.png")
        old = program_of(self.driver, self.binary)
        try:
            s.click(f"{MODAL}//button[normalize-space()='Khởi động lại']")
        except RuntimeError:
            pass  # the window closed before the click's answer reached the driver: that is the point

        assert_new_program_started(self, self.app)
        deadline = time.time() + 30  # and the old program has ended
        while time.time() < deadline and not has_ended(old):
            time.sleep(0.1)
        self.assertTrue(has_ended(old), f"korvel {old} still runs after the update")


# Enough notices for the tray's list to scroll, some with a call to action.
MANY_NOTICES = [
    notice(f"n{i}", f"Thông báo số {i}", "Nội dung đủ dài để chiếm hai dòng trong khay thông báo"
           " của chương trình.", ago(600 * (i + 1)),
           cta={"label_vi": f"Mở {i}", "url": f"https://korvel.example/notice/{i}"} if i % 2 else None)
    for i in range(7)
]


class TrayButtons(UpdateServiceWindow):
    """Every button of a tray whose list scrolls takes a real click at its centre (X pointer
    events, as a hand clicks): each notice's dismiss button, its call to action and the mark-all
    button, whatever the number of notices, in both themes and both languages."""

    name = "tray"

    @classmethod
    def prepare(cls):
        cls.serve_channel(5, MANY_NOTICES, "tray.tar.gz")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wait_for_update_checks(1)  # it finds no newer version, and leaves the page alone
        rect = cls.session.call("GET", "/window/rect")
        cls.origin = (int(rect["x"]), int(rect["y"]))

    def centre(self, xpath):
        """The screen point at the middle of the element, scrolled into its list's view."""
        box = self.session.run(
            "const el = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
            "if (!el) return null; el.scrollIntoView({block: 'nearest'});"
            "const b = el.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2];",
            xpath)
        self.assertIsNotNone(box, xpath)
        return self.origin[0] + int(box[0]), self.origin[1] + int(box[1])

    def click(self, xpath):
        """A hand's click: the pointer comes to the middle of the element, rests, and clicks."""
        subprocess.run(["xdotool", "mousemove", *map(str, self.centre(xpath)), "sleep", "0.3",
                        "click", "1"], env=self.env, check=True)

    def rows(self):
        return self.session.run(f"return [...document.querySelectorAll('{TRAY} [data-notice-id]')]"
                                ".map(r => r.dataset.noticeId)")

    def scrolls(self):
        return self.session.run(f"const l = document.querySelector('{TRAY} [data-notice-id]').parentElement;"
                                " return l.scrollHeight > l.clientHeight;")

    def open_tray(self):
        self.click(BELL)
        self.session.wait_for(f"return !!document.querySelector('{TRAY}')")

    def test_1_every_button_takes_a_click_at_its_centre(self):
        s = self.session
        s.wait_for("return document.querySelector('[data-testid=bell-badge]')?.textContent === '7'",
                   timeout=30)
        looks = (("dark", "vi"), ("light", "en"), ("light", "vi"), ("dark", "en"))
        for theme, locale in looks:
            s.set_look(theme, locale, point=False)
            self.open_tray()
            self.assertTrue(self.scrolls())
            s.run(f"document.querySelector('{TRAY} [data-notice-id]').parentElement.scrollTop = 10000")
            s.screenshot(f"channel-tray-scrolled-{theme}-{locale}.png")
            s.press_key("\ue00c")  # Escape
            s.wait_for(f"return !document.querySelector('{TRAY}')")
        s.set_look("dark", "vi", point=False)
        self.open_tray()
        # A call to action at the bottom of the scrolled list (the handler's record may hold the
        # links of earlier tests).
        opened = lambda: open(self.opened).read().splitlines() if os.path.exists(self.opened) else []
        before = len(opened())
        self.click("//*[@data-notice-id='n5']//button[normalize-space()='Mở 5']")
        deadline = time.time() + 20
        while time.time() < deadline and len(opened()) == before:
            time.sleep(0.1)
        self.assertEqual(opened()[before:], ["https://korvel.example/notice/5"])
        # Dismissed one by one, from the last while the list scrolls, to the last one left.
        left = self.rows()
        self.assertEqual(len(left), 7)
        while left:
            gone = left[-1] if self.scrolls() else left[0]
            self.click(f"//*[@data-notice-id='{gone}']//button[@aria-label='Bỏ qua']")
            s.wait_for(f"return !document.querySelector('{TRAY} [data-notice-id=\"{gone}\"]')")
            left = [n for n in left if n != gone]
            self.assertEqual(self.rows(), left)
            if len(left) == 2:
                # The mark-all button under a list that no longer scrolls.
                self.click(f"//*[@data-testid='notification-tray']//button[normalize-space()='Đánh dấu đã đọc tất cả']")
                s.wait_for("return !document.querySelector('[data-testid=bell-badge]')")
        s.wait_for(f"return document.querySelector('{TRAY}').textContent.includes('Chưa có thông báo nào')")


class Updates(UpdateServiceWindow):
    """The HTTP client's scope, and the updater's check, download and install called from the
    page."""

    name = "install"

    @classmethod
    def setUpClass(cls):
        cls.files = SERVED
        super().setUpClass()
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
        assert_new_program_started(self, self.app)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))),
                         ["app", "new-program-started"])


@contextlib.contextmanager
def https_server():
    """The local HTTPS server, with a CA of its own, serving the folder SERVED."""
    global SERVED
    SERVED = os.path.join(k.WORK, "served")
    os.makedirs(SERVED)
    make_certificates(k.WORK)
    server = subprocess.Popen(
        [sys.executable, SERVER_SCRIPT, f"{k.WORK}/server.pem", f"{k.WORK}/server.key", SERVED,
         str(PORT)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if server.stdout.readline().strip() != str(PORT).encode():
            raise RuntimeError(f"the HTTPS server did not start on port {PORT}")
        yield
    finally:
        server.stdin.close()
        server.wait(10)


if __name__ == "__main__":
    k.main(module=__name__, around=https_server)
