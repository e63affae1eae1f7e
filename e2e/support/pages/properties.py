"""The properties pane: a row per property of the listed files, with its value when one file is
listed, selected by a click, and pushed into a group."""

from .page import Page, js

ADD_TO_GROUP = "Thêm vào nhóm"

# Each property row of the pane: its label and, under it, the value shown (null when none).
PROPERTY_VALUES = """
return Object.fromEntries([...document.querySelectorAll('[data-field]')].map(r => {
  const lines = r.querySelector('.flex-col').children;
  return [r.dataset.field, lines.length > 1 ? lines[1].textContent : null];
}));
"""

FOCUSED_FIELD = "document.activeElement.closest('[data-field]')?.dataset.field"  # an expression

# The labels of the properties, as their rows and the group chips show them (in either language).
LABELS = {"title": "Title", "subtitle": "Subtitle", "comments": "Comments", "genre": "Genre",
          "directors": "Directors", "producers": "Producers", "writers": "Writers",
          "publisher": "Publisher", "content_provider": "Content provider",
          "encoded_by": "Encoded by", "author_url": "Author URL", "promotion_url": "Promotion URL",
          "composers": "Composers", "conductors": "Conductors", "period": "Period", "mood": "Mood",
          "initial_key": "Initial key", "rating": "Rating"}


def row_xpath(field):
    return f"//*[@data-field={js(field)}]"


def row(field):
    """The property's row, as a CSS selector."""
    return f"[data-field='{field}']"


def badge(field):
    """The type badge of a property's row: a place to click that takes no focus of its own."""
    return row(field) + " .chip"


def label_text(field):
    """The row's label text: where a real click lands on the row itself."""
    return row_xpath(field) + "//span[contains(@class,'truncate')]"


class Properties(Page):
    def values(self):
        return self.run(PROPERTY_VALUES)

    def has(self, *fields):
        return self.run(f"return !!document.querySelector({js(', '.join(row(f) for f in fields))})")

    def select(self, field):
        """A click on the row: the selected property, with its accent look."""
        self.session.point_and_click(row_xpath(field))

    def push_button_focused(self, field):
        """Whether the focus is on the add-to-group button of the property's row."""
        return self.run("return document.activeElement.matches('button') &&"
                        f" document.activeElement.closest('[data-field]')?.dataset.field === {js(field)}")

    def focused_field(self):
        """The property whose row holds the focus."""
        return self.run("return " + FOCUSED_FIELD)

    def settle_on_focused(self, field):
        """Once the focus is in the property's row, or after a generous while."""
        self.session.settles(f"return {FOCUSED_FIELD} === {js(field)}")

    def add_to_group(self, field):
        """The row's add-to-group button: into the group last made."""
        self.session.point_and_click(row_xpath(field) + f"//button[@aria-label={js(ADD_TO_GROUP)}]")
