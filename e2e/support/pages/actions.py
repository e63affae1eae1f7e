"""The actions dialog: the list of actions, an action's steps (each a card that opens), and the
run over the ticked files."""

import re
import time

from .page import Page, js, button

OPEN = {"vi": "Tác vụ", "en": "Actions"}      # the header's button
CLOSE = {"vi": "Đóng", "en": "Close"}
STEPS = {"vi": "Các bước thực hiện", "en": "Steps"}
RUN = {"vi": "Chạy trên {n} tệp", "en": "Run on {n} files"}
NEW_ACTION = "Tác vụ mới"                      # the button, and the new action's name
NO_ACTIONS = "Chưa có tác vụ nào."
ADD_STEP = "Thêm bước"
SET_VALUE, REPLACE, CHANGE_CASE = "Đặt giá trị", "Thay thế", "Chuyển chữ"
NAME_LABEL = "Tên tác vụ"
DONE = "Đã cập nhật {n} tệp"
RAN = 'Đã chạy tác vụ "{name}"'

# A step's value field, and the name field of the action.
STEP_VALUE_FIELD = "//*[@data-step='0']//input[@aria-label='Giá trị hoặc %token%']"
NAME_FIELD = f"//*[@role='dialog']//label[normalize-space()={js(NAME_LABEL)}]/following::input[1]"

# Untranslated texts of the dialog: a raw dictionary key or an unfilled {placeholder}.
RAW_ACTION_TEXT = re.compile(r"\b(?:actions|editors|token|header)\.[a-z][a-z_.-]+\b|\{[a-z]+\}")

OPTIONS = "return document.querySelectorAll('[role=\"option\"]').length"
OPTION = "//*[@role='dialog']//*[@role='option']"
# aria-selected of each action of the list, top to bottom.
OPTIONS_SELECTED = ("[...document.querySelectorAll('[role=\"dialog\"] [role=\"option\"]')]"
                    ".map(o => o.getAttribute('aria-selected'))")
SELECTED = "Đã chọn {n}"  # the list's count of the actions selected


def step(index, rest=""):
    """The card of the step at index, or what rest finds inside it."""
    return f"//*[@data-step='{index}']{rest}"


def step_value_field(index):
    return step(index, "//input[@aria-label='Giá trị hoặc %token%']")


def option(n):
    """The n-th action of the list (1: the first)."""
    return f"({OPTION})[{n}]"


def run_button(files, locale="vi"):
    return button(RUN[locale].format(n=files), "//*[@role='dialog']")


class ActionsDialog(Page):
    def is_open(self):
        return self.exists("[role='dialog']")

    def open(self, locale="vi", pause=0.5, click=None):
        """The header's actions button pressed (by WebDriver, or by click, a hand's), and the
        dialog open."""
        (click or self.session.point_and_click)(button(OPEN[locale], "//header"))
        self.wait_for_element("[role='dialog']")
        time.sleep(pause)

    def close(self, locale="vi"):
        self.session.point_and_click(button(CLOSE[locale], "//*[@role='dialog']"))
        self.wait_gone("[role='dialog']")

    def options(self):
        return self.run(OPTIONS)

    def selected(self):
        return self.run("return " + OPTIONS_SELECTED)

    def settle_on_selected(self, expected):
        """Once the list shows expected (selected()'s value), or after a generous while."""
        self.session.settles(f"return {OPTIONS_SELECTED}.join() === {js(','.join(expected))}")

    def text(self):
        return self.run("return document.querySelector('[role=\"dialog\"]').textContent")

    def first_option_lines(self):
        return self.run("return document.querySelector('[role=\"option\"]').innerText.trim().split('\\n')")

    def wait_for_option_starting(self, text):
        self.wait_for("return [...document.querySelectorAll('[role=\"option\"]')]"
                      f".some(o => o.innerText.trim().startsWith({js(text)}))")

    def summaries(self):
        return self.run("return [...document.querySelectorAll('[data-summary]')].map(e => e.textContent)")

    def step_summary(self, index):
        return self.run(f"return document.querySelector('[data-step=\"{index}\"] [data-summary]').textContent")

    def selected_mode(self, index):
        """The selected tab of the step's card."""
        return self.run(f"return document.querySelector('[data-step=\"{index}\"] [role=\"tab\"]"
                        "[aria-selected=\"true\"]').textContent")

    # ---- a user's steps ----

    def press_new_action(self, click=None):
        (click or self.session.point_and_click)(button(NEW_ACTION, "//*[@role='dialog']"))

    def new_action(self, click=None):
        """A new action, selected, with no steps yet."""
        before = self.options()
        self.press_new_action(click)
        self.wait_for(OPTIONS + " === %d" % (before + 1))
        self.wait_gone("[data-step='0']")

    def add_step(self, kind, click=None):
        """A step of kind added through the add-step menu."""
        (click or self.session.point_and_click)(button(ADD_STEP, "//*[@role='dialog']"))
        self.wait_for_element("[role='menu']")
        self.session.point_and_click(f"//*[@role='menuitem'][normalize-space()={js(kind)}]")
        self.wait_gone("[role='menu']")

    def open_step(self, index, click=None):
        (click or self.session.point_and_click)(step(index, "//button[@aria-expanded='false']"))

    def new_action_with_a_set_step(self):
        """The dialog (opened when it is not) with a new action selected, holding one open
        "set value" step."""
        if not self.is_open():
            self.open(pause=0)
        self.new_action()
        self.add_step(SET_VALUE)
        self.open_step(0)

    def press_run(self, files, locale="vi"):
        self.session.point_and_click(run_button(files, locale))

    def wait_until_ran(self, files, timeout=60):
        self.wait_for(f"return document.body.innerText.includes({js(DONE.format(n=files))})", timeout)
