"""The groups pane: its cards (a group's name, its member chips and its value), the new-group
button, the run over the ticked files, split-all, and the presets popover."""

import json

from ..webdriver import ELEMENT
from .page import Page, js, button
from .properties import Properties

SECTION = {"vi": "Nhóm", "en": "Groups"}
SECTION_XPATH = "//section[@aria-label='Nhóm' or @aria-label='Groups']"
NEW_GROUP = {"vi": "Tạo nhóm mới", "en": "Create new group"}
NEW_NAME = "Nhóm mới"   # the first new group's name; the next ones are numbered
CREATED = 'Đã tạo nhóm mới với "{label}"'
COUNT = {"vi": "{n} nhóm", "en": "{n} groups"}
VALUE_PLACEHOLDER = {"vi": "Giá trị áp dụng cho tất cả thuộc tính trong nhóm",
                     "en": "Value applied to all properties in the group"}
APPLY = {"vi": "Áp dụng tất cả nhóm cho {n} tệp", "en": "Apply all groups to {n} files"}
SPLIT_ALL = "Tách riêng"
DROPPED = "Đã thả {label}."  # the drag's live region when it is let go where nothing takes it

# The pane's scrolling region (either language), the new-group target, a drag's preview.
PANE = "section[aria-label='Nhóm'] [role='region'], section[aria-label='Groups'] [role='region']"
NEW_TARGET = "[data-new-group-target]"
NEW_BUTTON = NEW_TARGET + " button"
PREVIEW = "[data-testid='drag-preview']"

# A group's value field (as the first group's, in Vietnamese).
GROUP_VALUE_FIELD = f"//*[@data-group-id]//input[@placeholder={js(VALUE_PLACEHOLDER['vi'])}]"

# Every card of the groups pane: its name and its members, in order.
CARDS = ("return [...document.querySelectorAll('[data-group-id]')].map(c => "
         "[c.getAttribute('aria-label'), [...c.querySelectorAll('.group\\\\/chip')]"
         ".map(x => x.innerText.trim())])")

# The presets popover: its trigger (named after the last preset once there is one), and its texts.
PRESETS_TRIGGER = ("//section[@aria-label='Nhóm' or @aria-label='Groups']//button[.//span["
                   "normalize-space()='Mẫu' or normalize-space()='Templates' or "
                   "normalize-space()='Template 1']]")
SAVE_AS_PRESET = "Save current as template"
PRESET_SAVED = 'Saved template "{name}"'
GROUPS_KEY = "korvel-groups-v1"  # the page's storage of the presets

# Untranslated texts of the pane: a raw dictionary key or an unfilled {placeholder}.
RAW_GROUP_TEXT = (r"\b(?:groups|presets|group-card|new-group|value|rating)"
                  r"\.[a-z][a-z-]+\b|\{[a-z]+\}")


def card(name):
    return f"//*[@data-group-id and @aria-label={js(name)}]"


def chip(name, label):
    return card(name) + f"//span[contains(@class, 'group/chip')][normalize-space()={js(label)}]"


def name_button(name):
    return button(name, card(name))


def hint(name):
    """The dashed drop hint of an empty card."""
    return card(name) + "//div[contains(@class, 'border-dashed')]"


def count_badge(name):
    """The card's member count, in its header (the card's handle)."""
    return card(name) + "//span[contains(@class, 'tabular-nums')]"


def stars(group, count):
    """A star button of the rating field of the group named group."""
    return f"//*[@role='group' and @aria-label={js(group)}]//button[@aria-label='{count} sao']"


def apply_button(files, locale="vi"):
    return button(APPLY[locale].format(n=files), SECTION_XPATH)


def value_field(locale=None):
    """The value field of a group, in the language given or in either."""
    texts = [VALUE_PLACEHOLDER[locale]] if locale else list(VALUE_PLACEHOLDER.values())
    return "//input[" + " or ".join(f"@placeholder={js(t)}" for t in texts) + "]"


def name_of_new(n):
    """The name of the n-th group made (1: the first)."""
    return NEW_NAME if n == 1 else f"{NEW_NAME} {n}"


class GroupsPane(Page):
    def cards(self):
        return self.run(CARDS)

    def count(self):
        return self.run("return document.querySelectorAll('[data-group-id]').length")

    def wait_for_count(self, count):
        self.wait_for(f"return document.querySelectorAll('[data-group-id]').length === {count}")

    def wait_for_columns(self, timeout=30):
        """The columns beside the list come in once it holds files."""
        self.wait_for_element(NEW_BUTTON, timeout)

    def has_pane(self):
        """Whether this build has the groups pane."""
        return self.run("return [...document.querySelectorAll('button')]"
                        f".some(b => b.textContent.trim() === {js(NEW_GROUP['vi'])})")

    def has_value_field(self):
        return self.exists(f"input[placeholder={js(VALUE_PLACEHOLDER['vi'])}]")

    # ---- a user's steps ----

    def new_group(self, click=None):
        """The new-group button pressed (by WebDriver, or by click, a hand's)."""
        (click or self.session.point_and_click)(button(NEW_GROUP['vi'], SECTION_XPATH))

    def new_title_group(self):
        """A new group, with Title put into it from the properties."""
        self.new_group()
        Properties(self.korvel).add_to_group("title")

    def type_value(self, text, xpath=None):
        """The group's value field: its old text selected, then keystrokes over it, as a user's
        would be."""
        field = self.session.element(xpath or value_field("vi"))
        self.run("arguments[0].focus(); arguments[0].select();",
                 {ELEMENT: field})
        self.session.call("POST", f"/element/{field}/value", {"text": text})

    def wait_apply_enabled(self, files):
        path = apply_button(files)
        self.wait_for("return !document.evaluate(" + json.dumps(path) +
                      ", document, null, 9, null).singleNodeValue.disabled")

    def press_apply(self, files, locale="vi"):
        """The pane's run button: the save's confirm dialog opens."""
        self.session.point_and_click(apply_button(files, locale))

    def press_split_all(self):
        self.korvel.click_at(f"{SECTION_XPATH}//button[@aria-label={js(SPLIT_ALL)}]", rest=0.2, reveal="nearest")

    def set_stars(self, group, count):
        self.session.point_and_click(stars(group, count))

    def open_presets(self):
        self.session.point_and_click(PRESETS_TRIGGER)
        self.wait_for_element("[role='dialog']")

    def save_as_preset(self):
        """In the open presets popover (English): the current groups saved under the name given."""
        self.session.point_and_click(button(SAVE_AS_PRESET, "//*[@role='dialog']"))
        self.wait_for_element("[role='dialog'] input")
        self.session.point_and_click(button("Save", "//*[@role='dialog']"))

    def stored_presets(self):
        return self.run(f"return JSON.parse(localStorage.getItem({js(GROUPS_KEY)}))")

    def live_text(self):
        """What the drag's live region says."""
        return self.run("return [...document.querySelectorAll('[id^=\"DndLiveRegion\"]')]"
                        ".map(e => e.textContent).join(' ')")

    def wait_for_live_text(self, text):
        self.wait_for("return [...document.querySelectorAll('[id^=\"DndLiveRegion\"]')]"
                      f".some(e => e.textContent === {js(text)})")

    def preview_shown(self):
        return self.exists(PREVIEW)

    def wait_no_preview(self):
        self.wait_gone(PREVIEW)

    def wait_for_preview(self):
        self.wait_for_element(PREVIEW)

    def pane_scroll_to_top(self):
        self.run(f"document.querySelector({js(PANE)}).scrollTop = 0")

    def pane_room_below(self):
        return self.run(f"const p = document.querySelector({js(PANE)}); return p.scrollHeight - p.clientHeight;")

    def focus_pane(self):
        self.run(f"document.querySelector({js(PANE)}).focus()")

    def drag(self, source_css, target_css):
        """Through WebDriver's pointer: presses on the source, travels to the target, and lets
        go once it shows the drag."""
        s = self.session
        for css in (source_css, target_css):
            # The columns appear a frame apart once the first files are listed.
            self.wait_for_element(css)
            self.run("document.querySelector(arguments[0]).scrollIntoView({block: 'nearest'})", css)
        source = s.call("POST", "/element", {"using": "css selector", "value": source_css})
        target = s.call("POST", "/element", {"using": "css selector", "value": target_css})
        s.pointer({"type": "pointerMove", "duration": 0, "origin": source, "x": 0, "y": 0},
                  {"type": "pointerDown", "button": 0},
                  {"type": "pointerMove", "duration": 100, "origin": source, "x": 10, "y": 6})
        self.wait_for_preview()
        s.pointer({"type": "pointerMove", "duration": 300, "origin": target, "x": 0, "y": 0})
        self.wait_for(f"return !!document.querySelector({js(target_css)}).closest('[data-drop]')")
        s.pointer({"type": "pointerUp", "button": 0})
        s.call("DELETE", "/actions")
        self.wait_no_preview()

    def first_value_field(self):
        """The WebDriver id of the first card's value field."""
        return self.session.element("[data-group-id] input", using="css selector")
