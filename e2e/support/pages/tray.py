"""The notification bell, its tray of notices, and a notice opened over it."""

from ..webdriver import ESCAPE
from .page import Page, js, button

BELL = "//button[@data-testid='notification-bell']"
BELL_CSS = "[data-testid=notification-bell]"
TRAY = "[data-testid=notification-tray]"
TRAY_XPATH = "//*[@data-testid='notification-tray']"
BADGE = "[data-testid=bell-badge]"
DOWNLOAD_DOT = "[data-testid=bell-download-dot]"
NOTICE_OVERLAY = "[data-testid=notice-overlay]"
INBOX_KEY = "velmora:channel:inbox-state:v1"  # the page's storage of what was read
TEXTS = {"vi": ("Thông báo", "Đánh dấu đã đọc tất cả", "Hôm kia"),
         "en": ("Notifications", "Mark all as read", "Hôm kia")}
MARK_ALL = "Đánh dấu đã đọc tất cả"
DISMISS = "Bỏ qua"
EMPTY = "Chưa có thông báo nào"


def notice(id, rest=""):
    return f"//*[@data-notice-id={js(id)}]{rest}"


def call_to_action(id, label):
    return notice(id, button(label))


def dismiss(id):
    return notice(id, f"//button[@aria-label={js(DISMISS)}]")


def notice_view(title):
    return f"//div[@role='dialog' and @aria-label={js(title)}]"


class Tray(Page):
    def bells(self):
        return self.run(f"return document.querySelectorAll({js(BELL_CSS)}).length")

    def badge(self):
        return self.run(f"const b = document.querySelector({js(BADGE)}); return b && b.textContent;")

    def wait_for_badge(self, text, timeout=60):
        self.wait_for(f"return document.querySelector({js(BADGE)})?.textContent === {js(text)}", timeout)

    def wait_no_badge(self):
        self.wait_gone(BADGE)

    def download_dot(self):
        return self.run(f"return document.querySelector({js(DOWNLOAD_DOT)})?.getAttribute('aria-label')")

    def is_open(self):
        return self.exists(TRAY)

    def wait_open(self):
        self.wait_for_element(TRAY)

    def wait_closed(self):
        self.wait_gone(TRAY)

    def open(self, click=None):
        """The bell pressed (by WebDriver, or by click, a hand's), and the tray open."""
        (click or self.session.click)(BELL)
        self.wait_open()

    def press_bell(self):
        self.session.click(BELL)

    def close(self):
        self.session.press_key(ESCAPE)
        self.wait_closed()

    def ids(self):
        return self.run(f"return [...document.querySelectorAll({js(TRAY + ' [data-notice-id]')})]"
                        ".map(r => r.dataset.noticeId)")

    def text(self):
        return self.run(f"return document.querySelector({js(TRAY)}).textContent")

    def wait_for_text(self, text):
        self.wait_for(f"return document.querySelector({js(TRAY)}).textContent.includes({js(text)})")

    def scrolls(self):
        return self.run(f"const l = document.querySelector({js(TRAY + ' [data-notice-id]')}).parentElement;"
                        " return l.scrollHeight > l.clientHeight;")

    def scroll_to_bottom(self):
        self.run(f"document.querySelector({js(TRAY + ' [data-notice-id]')}).parentElement.scrollTop = 10000")

    def wait_notice_gone(self, id):
        self.wait_gone(f'{TRAY} [data-notice-id="{id}"]')

    # ---- a notice opened from the tray ----

    def open_notice(self, id, title):
        self.session.click(notice(id))
        view = notice_view(title)
        self.wait_for(f"return !!document.evaluate({js(view)}, document, null, 9, null).singleNodeValue")

    def notice_text(self):
        return self.run(f"return document.querySelector({js(NOTICE_OVERLAY)}).textContent")

    def close_notice_by_button(self):
        self.session.click("//*[@data-testid='notice-overlay']//button[@aria-label]")

    def wait_notice_closed(self):
        self.wait_gone(NOTICE_OVERLAY)

    def inbox(self):
        return self.run(f"return localStorage.getItem({js(INBOX_KEY)})")
