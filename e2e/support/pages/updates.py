"""The update dialog (its states from the offer to the restart) and the forced-update dialog."""

from .page import Page, js, button

MODAL = "//div[@aria-labelledby='update-modal-title']"
MODAL_CSS = "[aria-labelledby=update-modal-title]"
FORCE = "//div[@aria-labelledby='force-update-title']"
FORCE_CSS = "[aria-labelledby=force-update-title]"
ERROR_DIALOG = "//div[@role='dialog' and @aria-labelledby='update-modal-title']"

FAILED = "Cập nhật gặp lỗi"
FAILED_TEXT = "Không kiểm tra/tải được bản cập nhật. Thử lại sau."
AVAILABLE = "Đã có bản cập nhật mới"
DOWNLOADED = "Đã tải xong bản cập nhật"
LATER, DOWNLOAD, RETRY, RESTART = "Để sau", "Tải về", "Thử lại", "Khởi động lại"
FORCE_TITLE_EN = "Update required"
CHECK_EN = "Check for update"


def modal_button(label):
    return button(label, MODAL)


class UpdateDialog(Page):
    def title(self):
        return self.run("return document.getElementById('update-modal-title')?.textContent ?? null")

    def wait_for_title(self, title, timeout=60):
        self.wait_for(f"return document.getElementById('update-modal-title')?.textContent === {js(title)}",
                      timeout)

    def wait_gone(self, css=None, timeout=60):
        if css is not None:
            return super().wait_gone(css, timeout)
        self.wait_for("return document.getElementById('update-modal-title') === null", timeout)

    def text(self):
        return self.run(f"return document.querySelector({js(MODAL_CSS)}).textContent")

    def inner_text(self):
        return self.run(f"return document.querySelector({js(MODAL_CSS)}).innerText")

    def press(self, label):
        self.session.click(modal_button(label))

    def put_away_failed_check(self, timeout=60):
        """The silent update check 5 s after the page loads finds no update service (the run has
        no network) and shows its error dialog; "Để sau" puts it away so that the page beneath
        takes clicks again. Waits for the dialog: it always comes, and must not come later over
        a test."""
        self.wait_for_title(FAILED, timeout)
        self.session.click(ERROR_DIALOG + button(LATER))
        self.wait_gone()

    def progress(self):
        return self.run(f"return document.querySelector({js(MODAL_CSS + ' [role=progressbar]')})"
                        ".getAttribute('aria-valuenow')")

    def wait_for_text(self, pattern, timeout=30):
        """The dialog's text matches the regular expression (JavaScript's) pattern."""
        self.wait_for(f"return new RegExp({js(pattern)}).test(document.querySelector("
                      f"{js(MODAL_CSS)})?.textContent ?? '')", timeout)

    # ---- the forced update ----

    def force_shown(self):
        return self.run("return !!document.getElementById('force-update-title')")

    def wait_for_force(self, title=None, timeout=30):
        if title is None:
            self.wait_for("return !!document.getElementById('force-update-title')", timeout)
        else:
            self.wait_for(f"return document.getElementById('force-update-title')?.textContent === {js(title)}",
                          timeout)

    def force_text(self):
        return self.run(f"return document.querySelector({js(FORCE_CSS)}).textContent")

    def press_force_check(self):
        self.session.click(button(CHECK_EN, FORCE))
