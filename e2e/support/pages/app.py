"""The frame of the page: the landing screen, the header's buttons, the look (theme and
language), the dialogs over the page and the toasts."""

import re
import time

from .. import xinput
from ..webdriver import ESCAPE
from .page import Page, either, js, button

FOLDER_DIALOG = "Chọn thư mục chứa video"   # the GTK chooser's title
FILES_DIALOG = "Chọn tệp video"
ADD_FOLDER, ADD_FILES = "Thêm thư mục", "Thêm tệp"
# The theme toggle's two buttons, labelled in Vietnamese in both languages; the group carries
# the dark one's label.
THEME_BUTTON = {"light": "Sáng", "dark": "Tối"}
THEME_GROUP = "Tối"
THEME_TOGGLE = "header [role=radiogroup]"
LANGUAGE_LABEL = {"en": "Change interface language", "vi": "Đổi ngôn ngữ giao diện"}
LOCALE_KEY, THEME_KEY = "korvel-locale-v1", "qelm-theme-mode"  # the page's storage

# The four looks, in the order the tests take them: they end dark and in Vietnamese, as the page
# starts.
EVERY_LOOK = (("dark", "en"), ("light", "en"), ("light", "vi"), ("dark", "vi"))

DIALOG = "[role='dialog']"
GRID_ROWS = '[role="grid"] [role="row"]'

# Texts that would mean a missing translation: a raw dictionary key or an unfilled {placeholder}.
RAW_TEXT = re.compile(r"\b(?:app|header|files|properties|section|scan|dialog|lang|footer|status)"
                      r"\.[a-z][a-z-]+\b|\{[a-z]+\}")

# What has the focus, and whether the user can see it: drawn (a box on the screen, not faded
# out) and ringed (an outline or a shadow of its own, or the kit's focus mark).
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body || e === document.documentElement) return null;
const r = e.getBoundingClientRect();
let opacity = 1;
for (let n = e; n && n.nodeType === 1; n = n.parentElement) opacity *= Number(getComputedStyle(n).opacity);
const style = getComputedStyle(e);
const shadow = style.boxShadow !== 'none' && /\\b[1-9]\\d*(\\.\\d+)?px\\b/.test(style.boxShadow)
  && !/^(rgba\\(0, 0, 0, 0\\) 0px 0px 0px 0px(, )?)+$/.test(style.boxShadow);
return {id: [...document.querySelectorAll('*')].indexOf(e), tag: e.localName,
        label: e.getAttribute('aria-label') || (e.innerText || '').trim().slice(0, 30),
        inDialog: !!e.closest('[role="dialog"]'),
        visible: r.width > 0 && r.height > 0 && opacity > 0.5,
        ring: e.matches(':focus-visible') && (style.outlineStyle !== 'none' || shadow ||
              e.dataset.focusVisible === 'true' || e.hasAttribute('data-key-focus'))};
"""

ENDLESS_ANIMATIONS = ("return document.getAnimations()"
                      ".filter(a => a.effect && a.effect.getTiming().iterations === Infinity).length")


def landing_button(label):
    return button(label, "//main")


def header_button(label):
    return button(label, "//header")


def theme_button(theme):
    return f"//button[@aria-label={js(THEME_BUTTON[theme])}]"


def language_button(locale):
    return button(locale.upper())


def dialog_button(label, *other_labels):
    """A button of the dialog over the page, by its text (in either language)."""
    return f"//*[@role='dialog']//button[{either(label, *other_labels)}]"


class App(Page):
    # ---- adding files ----

    def add_folder(self, folder, rows=None, timeout=30, where="main"):
        """The folder chosen through the add-folder button of the landing screen (or the
        header's) and the folder dialog; with rows, once the list holds that many."""
        button = landing_button(ADD_FOLDER) if where == "main" else header_button(ADD_FOLDER)
        self.session.point_and_click(button)
        self.choose(FOLDER_DIALOG, folder, folder=True)
        if rows is not None:
            self.wait_for(f"return document.querySelectorAll({js(GRID_ROWS)}).length === {rows}", timeout)

    def add_large_folder(self, folder, count, timeout):
        """A folder of count files added (add_folder), once the header counts them and the list
        draws its first rows; tooltips hidden, so that what is grabbed of the list is the list."""
        self.add_folder(folder)
        self.wait_for_header_count(count, timeout)
        # The columns come a few frames after the header counts the files.
        self.wait_for(f"return document.querySelectorAll({js(GRID_ROWS)}).length > 0", 60)
        self.hide_tooltips()

    def add_file(self, path, where="main"):
        """A file chosen through the add-files button of the landing screen (or the header's)."""
        button = landing_button(ADD_FILES) if where == "main" else header_button(ADD_FILES)
        self.session.point_and_click(button)
        self.choose(FILES_DIALOG, path)

    def choose(self, title, path, folder=False):
        xinput.choose_in_dialog(title, path, self.korvel.env, folder=folder)

    def file_choosers(self):
        """The X ids of GTK's file choosers open now (both are titled "Chọn ...")."""
        return xinput.x_windows("Chọn", self.korvel.env)

    def open_folder_dialog(self):
        """The add-folder button pressed; the dialog's X id."""
        self.session.point_and_click(landing_button(ADD_FOLDER))
        return xinput.wait_for_x_window(FOLDER_DIALOG, self.korvel.env)

    def enabled_add_buttons(self):
        return self.run("return [...document.querySelectorAll('header button')]"
                        ".filter(b => !b.disabled).map(b => b.textContent)"
                        ".filter(t => t.startsWith('Thêm'))")

    # ---- the look ----

    def is_dark(self):
        return self.run("return document.documentElement.classList.contains('dark')")

    def wait_for_theme(self, theme):
        self.wait_for("return document.documentElement.classList.contains('dark') === "
                      + ("true" if theme == "dark" else "false"))

    def locale(self):
        return self.run(f"return document.querySelector('[aria-label={js(LANGUAGE_LABEL['en'])}]')"
                        " ? 'en' : 'vi'")

    def wait_for_locale(self, locale):
        self.wait_for(f"return !!document.querySelector('[aria-label={js(LANGUAGE_LABEL[locale])}]')")

    def press_theme(self, theme, point=True):
        (self.session.point_and_click if point else self.session.click)(theme_button(theme))

    def press_language(self, locale, point=True):
        (self.session.point_and_click if point else self.session.click)(language_button(locale))

    def set_look(self, theme, locale, point=True):
        """Theme and language through their header buttons (found by their label in either
        language); `point=False` clicks without resting the pointer on them first."""
        self.press_theme(theme, point)
        self.press_language(locale, point)
        self.wait_for_theme(theme)
        self.wait_for_locale(locale)

    def set_look_under_dialog(self, theme, locale):
        """The look set through its toggles while a dialog covers them: a script's click still
        reaches them, as a keyboard's would."""
        self.run("const [label, text] = arguments; const buttons = [...document.querySelectorAll('button')];"
                 "buttons.find(b => b.getAttribute('aria-label') === label).click();"
                 "buttons.find(b => b.textContent.trim() === text).click();",
                 THEME_BUTTON[theme], locale.upper())
        self.wait_for_theme(theme)
        self.wait_for(f"return document.documentElement.lang === '{locale}'")

    def theme_toggle_labels(self):
        """The theme toggle's accessible label, then its buttons'."""
        return self.run(f"const g = document.querySelector({js(THEME_TOGGLE)});"
                        " return [g.getAttribute('aria-label'),"
                        " ...[...g.querySelectorAll('[role=radio]')].map(b => b.getAttribute('aria-label'))]")

    def lang(self):
        """The language the page declares (its root's lang)."""
        return self.run("return document.documentElement.lang")

    def store_look(self, theme, locale):
        """The look written into the page's storage as its toggles store it, for the next start."""
        self.run("const [theme, locale, themeKey, localeKey] = arguments;"
                 "localStorage.setItem(themeKey, theme);"
                 "const l = JSON.parse(localStorage.getItem(localeKey));"
                 "l.state.locale = locale; localStorage.setItem(localeKey, JSON.stringify(l));",
                 theme, locale, THEME_KEY, LOCALE_KEY)

    def stored(self, key):
        return self.run("return localStorage.getItem(arguments[0])", key)

    def rest_pointer(self):
        """The pointer on the header: no row hovered, no tooltip open."""
        self.session.hover("header")
        time.sleep(0.5)

    # ---- the keyboard's focus ----

    def focused(self):
        """What has the focus (FOCUSED), or None."""
        return self.run(FOCUSED)

    def tab_round(self, limit):
        """Tab pressed until the focus comes back to where the first press took it: the stops of
        one round, in order, and True; the stops seen and False when no round closes within
        limit presses."""
        stops = []
        for _ in range(limit):
            self.korvel.key("Tab")
            now = self.focused()
            if stops and now and now["id"] == stops[0]["id"]:
                return stops, True
            stops.append(now)
        return stops, False

    def blur(self):
        self.run("document.activeElement && document.activeElement.blur()")

    # ---- what the page shows ----

    def body_text(self):
        return self.run("return document.body.innerText")

    def main_text(self):
        return self.run("return document.querySelector('main').innerText")

    def header_text(self):
        return self.run("return document.querySelector('header').innerText")

    def wait_for_text(self, text, timeout=20):
        self.wait_for(f"return document.body.innerText.includes({js(text)})", timeout)

    def wait_for_header_count(self, count, timeout):
        """The header counts the files of the list."""
        self.wait_for("return document.querySelector('header') &&"
                      f" document.querySelector('header').innerText.includes('· {count} tệp')", timeout)

    def raw_texts(self, text):
        return RAW_TEXT.findall(text)

    def alert_text(self):
        return self.text_of("[role='alert']")

    def wait_for_tooltip(self, text):
        self.wait_for("return [...document.querySelectorAll('[role=\"tooltip\"]')]"
                      f".some(t => t.textContent === {js(text)})")

    def hide_tooltips(self):
        """Tooltips never drawn: what is compared on the screen is the list alone."""
        self.run("const style = document.createElement('style');"
                 "style.textContent = '[role=\"tooltip\"] { display: none !important; }';"
                 "document.head.appendChild(style);")

    def endless_animations(self):
        return self.run(ENDLESS_ANIMATIONS)

    # ---- the dialog over the page ----

    def dialog_open(self):
        return self.exists(DIALOG)

    def wait_for_dialog(self, timeout=60):
        self.wait_for_element(DIALOG, timeout)

    def wait_no_dialog(self):
        self.wait_gone(DIALOG)

    def dialog_text(self):
        return self.text_of(DIALOG)

    def press_in_dialog(self, label, *other_labels):
        self.session.point_and_click(dialog_button(label, *other_labels))

    def escape(self):
        self.session.press_key(ESCAPE)
