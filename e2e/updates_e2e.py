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
from support import run  # noqa: E402
from support.program import GOOD_FFMPEG  # noqa: E402
from support.pages import tray, updates  # noqa: E402
from support.pages.updates import AVAILABLE, DOWNLOAD, DOWNLOADED, FAILED, FAILED_TEXT, LATER  # noqa: E402
from support.window import KorvelWindow  # noqa: E402

PORT = 47831  # the API host of the build made by e2e/run-updates
HOST = f"https://localhost:{PORT}"
KEY = os.path.join(run.HERE, "fixtures", "updater-test.key")
CHANNEL_ROOT = os.path.join(run.HERE, "fixtures", "channel-root-test.pem")
SERVED = None  # the server's folder, set by https_server()
SERVER_SCRIPT = os.path.join(run.SOURCE, "tests", "support", "https_server.py")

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
        f.write(GOOD_FFMPEG)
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
    with tempfile.NamedTemporaryFile(dir=run.WORK) as message:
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

    def __init__(self, folder, signer):
        self.folder = folder
        self.signer = signer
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

def tamper(path):
    """One byte of the file changed (after it was signed)."""
    with open(path, "r+b") as f:
        f.seek(40)
        byte = f.read(1)
        f.seek(40)
        f.write(bytes([byte[0] ^ 1]))


class UpdateServiceWindow(KorvelWindow):
    """A window of every test's own, of the test build, whose update service is the local server:
    its start-up check is answered, and its program folder holds the stand-in FFmpeg only (an
    update replaces it). What the server offers is set for every window by serve(): by default
    no channel, and an update manifest naming the running version."""

    real_ffmpeg = False
    update_check_fails = False
    window_per_test = True

    @classmethod
    def program_env(cls):
        return {"KORVEL_TEST_CA_FILE": f"{run.WORK}/ca.pem"}

    @classmethod
    def prepare(cls):
        cls.serve()
        cls.checks_before = update_checks()

    @classmethod
    def serve(cls):
        ChannelService(SERVED, os.path.join(cls.base, "channel-signer.pem")).withdraw()
        path = os.path.join(SERVED, "same.tar.gz")
        make_package(path, NEW_PROGRAM)
        update_manifest(run.VERSION, f"{HOST}/files/same.tar.gz", sign(path))

    @classmethod
    def serve_channel(cls, revision, notices, package, policy=None):
        """The channel with its notices, an update manifest naming the running version with a
        signed package, and a stand-in for the program that opens links."""
        cls.service = ChannelService(SERVED, os.path.join(cls.base, "channel-signer.pem"))
        cls.service.publish(channel_manifest(revision, notices, policy))
        path = os.path.join(SERVED, package)
        make_package(path, NEW_PROGRAM)
        update_manifest(run.VERSION, f"{HOST}/files/{package}", sign(path))
        cls.opened = install_fake_opener(cls.base, cls.env)

    @classmethod
    def wait_for_start_up_check(cls):
        """Each page checks for an update 5 s after it loads, whatever the state of the update
        dialog (a check runs from "available" and "error" too). The tests let that check come
        and go before they act, so that it never replaces a state they are looking at."""
        wait_for_update_checks(cls.checks_before + 1)


FORCED = {"min_version": "1.2.0", "message_vi": "Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới."}


class ChannelWindow(UpdateServiceWindow):
    """A window whose channel the server publishes, once the page's start-up check has been
    answered; with the steps of the forced update."""

    @classmethod
    def arrange(cls):
        cls.wait_for_start_up_check()

    def restart(self):
        """A new page, in a new start of the program (the window never loads its page again),
        once its start-up update check has been answered (no other check runs meanwhile: the
        last page's was answered before, and the test waits for its own). The page's storage
        stays."""
        before = update_checks()
        self.restart_program(wait=False)
        self.session.wait_for(
            "return document.readyState === 'complete' && !document.getElementById('splash')",
            timeout=60)
        wait_for_update_checks(before + 1)

    def check_until_offered(self, title=AVAILABLE):
        """The force dialog's check, pressed again while a press finds the page still busy with
        the start-up check (which the answer to has only just left the server)."""
        update = self.update
        shown = f"return document.getElementById('update-modal-title')?.textContent === '{title}'"
        deadline = time.time() + 30
        while not self.session.run(shown):
            self.assertLess(time.time(), deadline, f"no update dialog \"{title}\"")
            if update.force_shown():
                try:
                    update.press_force_check()
                except RuntimeError:
                    pass  # the offer came meanwhile and took the button away
            try:
                self.session.wait_for(shown, timeout=5)
            except AssertionError:
                pass

    def offer_a_tampered_package(self):
        """The maker offers 1.2.0, as a package changed after signing, and the force dialog's
        check finds it."""
        path = os.path.join(SERVED, "channel-tampered.tar.gz")
        make_package(path, NEW_PROGRAM)
        signature = sign(path)
        tamper(path)
        update_manifest("1.2.0", f"{HOST}/files/channel-tampered.tar.gz", signature)
        self.check_until_offered()


class Channel(ChannelWindow):
    """The bell, its tray, a notice and its call to action, then the forced update's dialog that
    gives way to the update offer. Both themes and both languages are photographed."""

    name = "channel"

    @classmethod
    def serve(cls):
        cls.serve_channel(3, NOTICES, "same-channel.tar.gz")

    def test_bell_tray_notice_and_call_to_action(self):
        page, tray_ = self.page, self.tray
        # Critical, warning and info reach this window; the English-only notice does not.
        tray_.wait_for_badge("3", timeout=30)
        for theme, locale in (("dark", "vi"), ("light", "vi"), ("light", "en"), ("dark", "en")):
            page.set_look(theme, locale, point=False)
            tray_.open()
            self.assertEqual(tray_.ids(), ["security", "maintenance", "tip"])
            text = tray_.text()
            for expected in tray.TEXTS[locale]:
                self.assertIn(expected, text, f"{theme}/{locale}")
            self.session.screenshot(f"channel-tray-{theme}-{locale}.png")
            tray_.close()

        # A notice opens over the tray and is read from then on.
        for theme, locale in (("dark", "en"), ("light", "vi")):
            page.set_look(theme, locale, point=False)
            tray_.open()
            tray_.open_notice("maintenance", "Bảo trì máy chủ cập nhật")
            self.assertIn("Máy chủ cập nhật nghỉ 30 phút tối Chủ nhật.", tray_.notice_text())
            self.session.screenshot(f"channel-notice-{theme}-{locale}.png")
            if locale == "en":
                # Its close button is a press outside the tray: both go.
                tray_.close_notice_by_button()
            else:
                page.escape()  # and so does Escape
            tray_.wait_notice_closed()
            tray_.wait_closed()
        self.assertEqual(tray_.badge(), "2")

        # The call to action goes to the desktop's link handler, and the notice counts as read.
        tray_.open()
        self.session.click(tray.call_to_action("security", "Xem chi tiết"))
        deadline = time.time() + 20
        while time.time() < deadline and not os.path.exists(self.opened):
            time.sleep(0.1)
        with open(self.opened) as f:
            self.assertEqual(f.read(), "https://korvel.example/security/2026-12\n")
        tray_.wait_for_badge("1")
        tray_.close()  # Escape, after the link's button took the click
        tray_.open()
        tray_.press_bell()  # the bell closes its tray too
        tray_.wait_closed()
        inbox = json.loads(tray_.inbox())
        self.assertEqual(sorted(inbox), ["maintenance", "security"])
        self.assertTrue(all(entry["readAt"] for entry in inbox.values()))

    def test_forced_update_dialog_gives_way_to_the_update_offer(self):
        update = self.update
        self.page.set_look("dark", "vi", point=False)
        self.service.publish(channel_manifest(4, NOTICES, FORCED))
        self.restart()
        update.wait_for_force(timeout=30)
        force = update.force_text()
        self.assertIn("Phiên bản đang dùng: 1.1.6\nYêu cầu tối thiểu: 1.2.0", force)
        self.assertIn("Bản 1.1.x không còn đọc được\nmáy chủ thông báo mới.", force)
        self.page.escape()  # Escape does not put it away
        self.assertTrue(update.force_shown())
        self.session.screenshot("channel-force-update-dark-vi.png")
        # The other look, set as the toggles store it (the dialog covers them), after a restart
        # of the page.
        self.page.store_look("light", "en")
        self.restart()
        update.wait_for_force(updates.FORCE_TITLE_EN, timeout=30)
        self.assertIn("Current version: 1.1.6\nMinimum required: 1.2.0", update.force_text())
        self.session.screenshot("channel-force-update-light-en.png")

        self.offer_a_tampered_package()
        modal = update.text()
        self.assertIn("Phiên bản mới 1.2.0 đã sẵn sàng. Tải về để cập nhật.", modal)
        self.assertNotIn(LATER, modal)  # not while the update is required
        self.assertFalse(update.force_shown())
        self.session.screenshot("channel-update-offer-light-en.png")


class ForcedUpdateOffered(ChannelWindow):
    """The forced update's offer in the update dialog, light and in English: a tampered package
    refused, a good one downloaded with progress, installed, and the new program started."""

    name = "forced-update"

    @classmethod
    def serve(cls):
        cls.serve_channel(4, NOTICES, "same-channel.tar.gz", FORCED)

    @classmethod
    def arrange(cls):
        super().arrange()
        cls.update.wait_for_force(timeout=30)
        cls.page.set_look_under_dialog("light", "en")

    def test_the_tampered_package_is_refused_the_good_one_installed(self):
        s, update = self.session, self.update
        self.offer_a_tampered_package()
        update.press(DOWNLOAD)
        update.wait_for_title(FAILED, timeout=30)
        error = update.text()
        self.assertIn(FAILED_TEXT, error)
        self.assertIn("is refused and was not installed: the signature does not match", error)
        self.assertNotIn(LATER, error)
        s.screenshot("channel-update-refused-light-en.png")
        self.assertEqual(os.listdir(os.path.dirname(self.app)), ["app"])

        # Then a good package, whose second half the server holds back until the test lets it go.
        good = os.path.join(SERVED, "channel-good.tar.gz")
        if os.path.exists(good + ".release"):
            os.remove(good + ".release")
        make_package(good, NEW_PROGRAM, filler=256 * 1024)
        update_manifest("1.2.0", f"{HOST}/files-held/channel-good.tar.gz", sign(good))
        self.page.set_look_under_dialog("dark", "vi")
        update.press(updates.RETRY)
        update.wait_for_title(AVAILABLE, timeout=30)
        update.press(DOWNLOAD)
        update.wait_for_text("Đang tải 1\\.2\\.0\\.\\.\\. 50%", timeout=30)
        self.assertEqual(update.progress(), "50")
        self.assertEqual(self.tray.download_dot(), "Đang tải bản cập nhật... 50%")
        s.screenshot("channel-update-progress-dark-vi.png")
        with open(good + ".release", "w"):
            pass
        update.wait_for_title(DOWNLOADED, timeout=30)
        s.screenshot("channel-update-downloaded-dark-vi.png")
        old = program_of(self.driver, self.binary)
        try:
            update.press(updates.RESTART)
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


class TrayButtons(ChannelWindow):
    """Every button of a tray whose list scrolls takes a real click at its centre (X pointer
    events, as a hand clicks): each notice's dismiss button, its call to action and the mark-all
    button, whatever the number of notices, in both themes and both languages."""

    name = "tray"

    @classmethod
    def serve(cls):
        # Its start-up check finds no newer version, and leaves the page alone.
        cls.serve_channel(5, MANY_NOTICES, "tray.tar.gz")

    def click(self, xpath):
        """A hand's click: the pointer comes to the middle of the element, scrolled into its
        list's view, rests, and clicks."""
        self.korvel.click_at(xpath, reveal="nearest")

    def test_every_button_takes_a_click_at_its_centre(self):
        page, tray_ = self.page, self.tray
        tray_.wait_for_badge("7", timeout=30)
        looks = (("dark", "vi"), ("light", "en"), ("light", "vi"), ("dark", "en"))
        for theme, locale in looks:
            page.set_look(theme, locale, point=False)
            tray_.open(click=self.click)
            self.assertTrue(tray_.scrolls())
            tray_.scroll_to_bottom()
            self.session.screenshot(f"channel-tray-scrolled-{theme}-{locale}.png")
            tray_.close()
        page.set_look("dark", "vi", point=False)
        tray_.open(click=self.click)
        # A call to action at the bottom of the scrolled list (the handler's record may hold the
        # links of earlier clicks).
        opened = lambda: open(self.opened).read().splitlines() if os.path.exists(self.opened) else []
        before = len(opened())
        self.click(tray.call_to_action("n5", "Mở 5"))
        deadline = time.time() + 20
        while time.time() < deadline and len(opened()) == before:
            time.sleep(0.1)
        self.assertEqual(opened()[before:], ["https://korvel.example/notice/5"])
        # Dismissed one by one, from the last while the list scrolls, to the last one left.
        left = tray_.ids()
        self.assertEqual(len(left), 7)
        while left:
            gone = left[-1] if tray_.scrolls() else left[0]
            self.click(tray.dismiss(gone))
            tray_.wait_notice_gone(gone)
            left = [n for n in left if n != gone]
            self.assertEqual(tray_.ids(), left)
            if len(left) == 2:
                # The mark-all button under a list that no longer scrolls.
                self.click(f"{tray.TRAY_XPATH}//button[normalize-space()='{tray.MARK_ALL}']")
                tray_.wait_no_badge()
        tray_.wait_for_text(tray.EMPTY)


class Updates(UpdateServiceWindow):
    """The HTTP client's scope, and the updater's check, download and install called from the
    page."""

    name = "install"

    @classmethod
    def arrange(cls):
        cls.session.run_async(
            "const done = arguments[0]; window.__updateEvents = [];"
            "window.__KORVEL_IPC__.listen('korvel://updater-download',"
            " p => window.__updateEvents.push(JSON.parse(p))); setTimeout(done, 200);")

    @classmethod
    def stop_window(cls):
        try:
            cls.session.end()
        except Exception:
            pass  # the program has been replaced
        cls.session = None
        cls.driver.stop()

    def serve_manifest(self, version, package, key=KEY, signed=True):
        path = os.path.join(SERVED, package)
        entry = {"url": f"{HOST}/files/{package}"}
        if signed:
            entry["signature"] = sign(path, key)
        manifest = {"version": version, "notes": "e2e", "pub_date": "2026-12-01T00:00:00Z",
                    "platforms": {"linux-x86_64": entry}}
        with open(os.path.join(SERVED, "latest.json"), "w") as f:
            json.dump(manifest, f)

    def events(self):
        return self.session.run("const e = window.__updateEvents; window.__updateEvents = []; return e;")

    def test_http_get_reaches_only_the_channel(self):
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

    def test_no_offer_for_the_same_version(self):
        make_package(os.path.join(SERVED, "same.tar.gz"), NEW_PROGRAM)
        self.serve_manifest(run.VERSION, "same.tar.gz")
        self.assertEqual(self.session.invoke("plugin:updater|check"), {"ok": None})

    def test_tampered_package_is_refused_and_nothing_is_unpacked(self):
        path = os.path.join(SERVED, "tampered.tar.gz")
        make_package(path, NEW_PROGRAM)
        self.serve_manifest("1.2.0", "tampered.tar.gz")
        tamper(path)
        s = self.session
        offer = s.invoke("plugin:updater|check")["ok"]
        self.assertEqual((offer["version"], offer["currentVersion"]), ("1.2.0", run.VERSION))
        self.events()
        refused = s.invoke("plugin:updater|download", {"rid": offer["rid"]})
        self.assertIn("err", refused)
        self.assertIn("is refused and was not installed: the signature does not match",
                      refused["err"])
        installed = s.invoke("plugin:updater|install", {"rid": offer["rid"]})
        self.assertIn("has not been downloaded and verified", installed["err"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))), ["app"])

    def test_unsigned_or_other_key_is_refused(self):
        path = os.path.join(SERVED, "other.tar.gz")
        make_package(path, NEW_PROGRAM)
        self.serve_manifest("1.2.0", "other.tar.gz", signed=False)
        s = self.session
        self.assertEqual(s.invoke("plugin:updater|check"),
                         {"err": "the update 1.2.0 package is not signed"})
        other = os.path.join(self.base, "other.key")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", other + ".pub", "-s", other],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.serve_manifest("1.2.0", "other.tar.gz", key=other)
        offer = s.invoke("plugin:updater|check")["ok"]
        refused = s.invoke("plugin:updater|download", {"rid": offer["rid"]})
        self.assertIn("the signature was made with key", refused["err"])
        self.assertIn("not with the update key 418CF770BD4F7B4F", refused["err"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.app))), ["app"])

    def test_good_package_downloads_with_progress_installs_and_starts(self):
        path = os.path.join(SERVED, "good.tar.gz")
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
    SERVED = os.path.join(run.WORK, "served")
    os.makedirs(SERVED)
    make_certificates(run.WORK)
    server = subprocess.Popen(
        [sys.executable, SERVER_SCRIPT, f"{run.WORK}/server.pem", f"{run.WORK}/server.key", SERVED,
         str(PORT)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if server.stdout.readline().strip() != str(PORT).encode():
            raise RuntimeError(f"the HTTPS server did not start on port {PORT}")
        yield
    finally:
        server.stdin.close()
        server.wait(10)


if __name__ == "__main__":
    run.main(module=__name__, around=https_server)
