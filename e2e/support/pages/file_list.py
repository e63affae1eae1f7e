"""The file list: its rows and their ticks, removing files, and the list scrolled and drawn."""

from ..webdriver import BACKSPACE, DELETE
from .app import GRID_ROWS
from .page import Page, js

GRID = '[role="grid"]'
TICK_ALL = "Tick / bỏ tick tất cả tệp"
READ_ERROR = "Lỗi đọc"  # the dot of a file that could not be read


def tick_label(name):
    return f"Tick để áp dụng cho {name}"


def remove_label(count):
    return f"Gỡ {count} tệp đã chọn"


def row_css(key):
    """The row of a listed path."""
    return f'[role="row"][data-key={js(key)}]'


# The listed rows, top to bottom, as the user sees them.
ROWS = """
return [...document.querySelectorAll('[role="grid"] [role="row"]')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
  .map(r => ({
    path: r.dataset.key,
    name: r.querySelector('.truncate').textContent,
    shown_path: r.querySelectorAll('.truncate')[1].textContent,
    ticked: r.getAttribute('aria-selected') === 'true',
    box: r.querySelector('input[type=checkbox]').checked,
    dot: r.querySelector('[role="img"]') && r.querySelector('[role="img"]').getAttribute('aria-label'),
  }));
"""

# The keys of every row, walking the list from top to bottom (it draws only the rows near its
# view), then back at the top.
LISTED_KEYS = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
if (!grid) { done([]); return; }
const keys = new Set();
grid.scrollTop = 0;
const step = () => {
  grid.querySelectorAll('[role="row"]').forEach(r => keys.add(r.dataset.key));
  if (grid.scrollTop + grid.clientHeight >= grid.scrollHeight - 1) {
    grid.scrollTop = 0;
    done([...keys]);
    return;
  }
  grid.scrollTop += Math.max(1, Math.floor(grid.clientHeight / 2));
  requestAnimationFrame(() => requestAnimationFrame(step));
};
requestAnimationFrame(step);
"""

# The rows in the list's view, top to bottom, with their boxes in page pixels.
VISIBLE_ROWS = """
const grid = document.querySelector('[role="grid"]');
const box = grid.getBoundingClientRect();
return [...grid.querySelectorAll('[role="row"]')].map(r => {
  const b = r.getBoundingClientRect();
  return {key: r.dataset.key, top: b.top, bottom: b.bottom, left: b.left, right: b.right,
          ticked: r.getAttribute('aria-selected') === 'true'};
}).filter(r => r.bottom > box.top && r.top < box.bottom).sort((a, b) => a.top - b.top);
"""

GRID_BOX = """
const b = document.querySelector('[role="grid"]').getBoundingClientRect();
return [Math.ceil(b.left), Math.ceil(b.top), Math.floor(b.width), Math.floor(b.height)];
"""

# Paints the list again from nothing: its layers go and come back, at the same scroll offset.
REPAINT_LIST = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
const top = grid.scrollTop;
grid.style.display = 'none';
void grid.offsetHeight;
grid.style.display = '';
grid.scrollTop = top;
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(grid.scrollTop), 300)));
"""

# Resolves once the list has come to rest: for three frames in a row its scroll offset has not
# moved, it no longer counts itself as scrolling (the list turns pointer events off while it
# scrolls) and no transition or animation runs. A page state, never a time.
SETTLED = """
const done = arguments[0];
const grid = document.querySelector('[role="grid"]');
let last = null, calm = 0;
const frame = () => {
  const content = grid.firstElementChild;
  const still = grid.scrollTop === last && (!content || content.style.pointerEvents !== 'none') &&
                !document.getAnimations().some(a => a.playState === 'running');
  last = grid.scrollTop;
  calm = still ? calm + 1 : 0;
  if (calm >= 3) done(true); else requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
"""


class FileList(Page):
    # ---- what it lists ----

    def rows(self):
        return self.run(ROWS)

    def names(self):
        return [row["name"] for row in self.rows()]

    def keys(self):
        """The paths of the rows drawn, in the page's order."""
        return self.run(f"return [...document.querySelectorAll({js(GRID_ROWS)})].map(r => r.dataset.key)")

    def count(self):
        return self.run(f"return document.querySelectorAll({js(GRID_ROWS)}).length")

    def wait_for_count(self, count, timeout=60):
        self.wait_for(f"return document.querySelectorAll({js(GRID_ROWS)}).length === {count}", timeout)

    def wait_for_rows(self, timeout=60):
        self.wait_for(f"return document.querySelectorAll({js(GRID_ROWS)}).length > 0", timeout)

    def listed(self):
        """Every listed path: the list draws only the rows near its view, so it is walked
        through from top to bottom."""
        return self.session.run_async(LISTED_KEYS)

    def checkboxes(self):
        return self.run("return [...document.querySelectorAll('[role=\"grid\"] input[type=checkbox]')]"
                        ".map(b => b.checked)")

    def row_ticked(self, label):
        """aria-selected of the row labelled label: "true" or "false"."""
        return self.run(f"return document.querySelector('[role=\"row\"][aria-label={js(label)}]')"
                        ".getAttribute('aria-selected')")

    def tick_all_is_mixed(self):
        return self.run(f"return document.querySelector('input[aria-label={js(TICK_ALL)}]').indeterminate")

    def remove_is_disabled(self, count):
        return self.run(f"return document.querySelector('[aria-label={js(remove_label(count))}]').disabled")

    # ---- a user's steps ----

    def tick(self, name):
        """A click on the row's own checkbox."""
        self.session.point_and_click(f"//input[@type='checkbox' and @aria-label={js(tick_label(name))}]"
                                     "/ancestor::label[1]")

    def tick_all(self):
        """The header's checkbox: ticks every file, or unticks them all."""
        self.session.point_and_click(f"//input[@aria-label={js(TICK_ALL)}]/ancestor::label[1]")

    def press_path_of(self, name):
        """A press on the row's path text (which ticks the row)."""
        self.session.point_and_click(f"//*[@role='row'][.//*[text()={js(name)}]]"
                                     "//*[contains(@class, 'text-ink-muted')]")

    def remove_ticked(self, count):
        """The header's remove button, naming count ticked files."""
        self.session.point_and_click(f"//button[@aria-label={js(remove_label(count))}]")

    def focus_row(self, key):
        self.run(f"document.querySelector({js(row_css(key))}).focus()")

    def press_delete(self):
        self.session.press_key(DELETE)

    def press_backspace(self):
        self.session.press_key(BACKSPACE)

    def hover_dot(self, key=None):
        """The pointer on the read-error dot (of the row of key, or the first)."""
        scope = row_css(key) if key else '[role="row"]'
        label = f'[aria-label={js(READ_ERROR)}]' if key is None else ""
        self.session.hover(f'{scope} [role="img"]{label}')

    # ---- scrolled and drawn ----

    def visible_rows(self):
        return self.run(VISIBLE_ROWS)

    def box(self):
        """The list's box in page pixels: left, top, width, height."""
        return self.run(GRID_BOX)

    def screen_box(self):
        """The list's rows on the screen, as a grab takes them (x, y, width, height: the scroll
        bar at the right, drawn by its own rules, left out), and the list's top in page pixels."""
        left, top, width, height = self.box()
        sx, sy = self.korvel.screen_point(left, top)
        return [sx, sy, width - 16, height], top

    def scroll_top(self):
        return self.run("return document.querySelector('[role=\"grid\"]').scrollTop")

    def scroll_to_top(self):
        """The list at its top, come to rest."""
        self.run("document.querySelector('[role=\"grid\"]').scrollTop = 0")
        self.settle()

    def settle(self):
        self.session.run_async(SETTLED)

    def repaint(self):
        self.session.run_async(REPAINT_LIST)

    def hovered_rows(self):
        return self.run("return [...document.querySelectorAll('[role=\"row\"]:hover')]"
                        ".map(r => r.getAttribute('aria-label'))")

    def row_point(self, row):
        """The screen point at the middle of a visible row."""
        return self.korvel.screen_point((row["left"] + row["right"]) / 2, (row["top"] + row["bottom"]) / 2)

