"""The save dialogs: the options confirmed before a save (in place or into copies, the renaming)
and the results that stay up until closed."""

import time

from .page import Page, either, js, button

CONFIRM = {"vi": "Xác nhận tuỳ chọn ghi", "en": "Confirm save options"}
FROM_TITLE = ("Từ tiêu đề", "From title")   # the rename tab, in either language
CREATE_COPY, KEEP = "Create copy", "Keep"
CANCEL = {"vi": "Huỷ", "en": "Cancel"}
CLOSE = {"vi": "Đóng", "en": "Close"}
SAVED = {"vi": "Đã lưu thành công", "en": "Saved successfully"}
WROTE = "Đã ghi {fields} trường vào {files} tệp"
FINISHED = "Hoàn tất {files} tệp:"
COPY_EXAMPLE = 'Example: "vlog.mp4" → "vlog-edited.mp4"'


def dialog_button(label):
    return button(label, "//*[@role='dialog']")


class SaveDialogs(Page):
    def text(self):
        return self.text_of("[role='dialog']")

    def wait_open(self):
        self.wait_for_element("[role='dialog']")

    def wait_closed(self):
        self.wait_gone("[role='dialog']")

    def choose_tab(self, *labels):
        """A tab of the options, by its text in either language."""
        self.session.point_and_click(f"//*[@role='dialog']//*[@role='tab' and ({either(*labels)})]")

    def cancel(self, locale="vi"):
        self.session.point_and_click(dialog_button(CANCEL[locale]))
        self.wait_closed()

    def close(self, locale="vi"):
        """The results closed by their button."""
        self.session.point_and_click(dialog_button(CLOSE[locale]))
        self.wait_closed()

    def confirm(self, label):
        """The options confirmed by the dialog's button labelled label: the save starts."""
        self.session.point_and_click(dialog_button(label))

    def confirm_and_wait(self, label, done, timeout=180):
        """Confirmed, and once the dialog shows done (the results)."""
        self.confirm(label)
        self.wait_for("const d = document.querySelector('[role=\"dialog\"]');"
                      f"return d && d.innerText.includes({js(done)})", timeout)
        time.sleep(0.5)

    def wait_wrote(self, fields, files, timeout=60):
        self.wait_for(f"return document.body.innerText.includes({js(WROTE.format(fields=fields, files=files))})",
                      timeout)
