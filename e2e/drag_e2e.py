"""End-to-end tests of drags into the groups pane in the real window, made as a hand makes them:
X pointer events (xdotool) at several speeds onto every part of a group card, the keyboard drag,
and new groups brought into view. Each drag is made once: a drop that does not land fails.

Run with e2e/run or on its own:
    python3 e2e/drag_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages.groups import (NEW_BUTTON, NEW_NAME as NEW, NEW_TARGET, PANE, PREVIEW,  # noqa: E402
                                  card, chip, count_badge, hint, name_button)
from support.pages.properties import LABELS, badge, row  # noqa: E402
from support.window import KorvelWindow  # noqa: E402

# The box of an element (a CSS selector, or an XPath when it starts with "/"), in page pixels,
# after it is scrolled into its scrolling box's view ("nearest", or "center": clear of the toasts
# at the bottom of the window) as a user would scroll to it.
BOX = """
const [sel, reveal] = arguments;
const el = sel.startsWith('/')
  ? document.evaluate(sel, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue
  : document.querySelector(sel);
if (!el) return null;
if (reveal) el.scrollIntoView({block: reveal});
const b = el.getBoundingClientRect();
return {left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width,
        height: b.height, x: b.left + b.width / 2, y: b.top + b.height / 2};
"""

# Resolves once nothing on the page moves: no transition or animation runs for three frames.
STILL = """
const done = arguments[0];
let calm = 0;
const frame = () => {
  calm = document.getAnimations().some(a => a.playState === 'running') ? 0 : calm + 1;
  if (calm >= 3) done(true); else requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
"""

# Hand speeds: (pixels a step, seconds between steps, seconds the pointer rests before the press).
NORMAL = (10, 0.025, 0.3)
SLOW = (3, 0.04, 0.5)
QUICK = (40, 0.008, 0.0)   # pressed the moment the pointer arrives
FLICK = (10_000, 0.0, 0.0)  # one jump, let go at once

class DragWindow(KorvelWindow):
    """A window listing two real clips, with the helpers of a hand on the mouse. Every test starts
    from a pane without groups."""

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "Keo tha")
        os.makedirs(cls.folder)
        for name, title in (("a.mp4", "Một"), ("b.mp4", "Hai")):
            files.make_clip(os.path.join(cls.folder, name), title)

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=2)
        cls.session.wait_for("return !!document.querySelector('[data-new-group-target]')", 30)

    def setUp(self):
        super().setUp()
        self.clear_pane()

    def clear_pane(self):
        """Every group goes: Ctrl+A and Delete in the pane, as a user clears it."""
        if self.cards():
            self.korvel.focus()
            self.groups.focus_pane()
            self.korvel.x("key", "ctrl+a", "Delete")
            self.session.wait_for("return !document.querySelector('[data-group-id]')")
        self.groups.pane_scroll_to_top()

    def box(self, selector, reveal="nearest"):
        found = self.session.run(BOX, selector, reveal)
        self.assertIsNotNone(found, selector)
        return found

    def at(self, selector, dx=None, dy=None):
        """A screen point of the element, scrolled into view: its middle, or dx, dy from its top
        left (negative: from its right or bottom edge)."""
        b = self.box(selector, "center" if "data-field" in selector else "nearest")
        x = b["x"] if dx is None else (b["left"] + dx if dx >= 0 else b["right"] + dx)
        y = b["y"] if dy is None else (b["top"] + dy if dy >= 0 else b["bottom"] + dy)
        return self.korvel.screen_point(x, y)

    def settle(self):
        self.session.run_async(STILL)

    def moves(self, start, end, speed):
        """The X commands that take the pointer from start to end at a speed."""
        step, every, _ = speed
        (x0, y0), (x1, y1) = start, end
        n = max(1, round(max(abs(x1 - x0), abs(y1 - y0)) / step))
        chain = []
        for i in range(1, n + 1):
            if every:
                chain += ["sleep", every]
            chain += ["mousemove", x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n]
        return chain

    def press(self, start, speed):
        """The pointer comes to start, rests as long as the speed says, and presses."""
        rest = speed[2]
        return ["mousemove", *start, *(["sleep", rest] if rest else []), "mousedown", 1]

    def hand_drag(self, start, end, speed=NORMAL):
        """One drag as one chain of X events: press at start, travel, let go at end at once."""
        self.settle()
        self.korvel.x(*self.press(start, speed), *self.moves(start, end, speed), "mouseup", 1)
        self.session.wait_for(f"return !document.querySelector(\"{PREVIEW}\")")

    def cards(self):
        return self.groups.cards()

    def wait_for_cards(self, expected, timeout=5):
        deadline = time.time() + timeout
        while time.time() < deadline and self.cards() != expected:
            time.sleep(0.05)
        self.assertEqual(self.cards(), expected)

    def click_at(self, point):
        self.korvel.x("mousemove", *point, "sleep", 0.2, "click", 1)

    def new_group(self):
        """The new-group button clicked; the new card's name."""
        before = len(self.cards())
        self.click_at(self.at(NEW_BUTTON))
        self.session.wait_for(f"return document.querySelectorAll('[data-group-id]').length === {before + 1}")
        return self.cards()[-1][0]

    def in_view(self, selector):
        """Whether the element lies wholly inside the groups pane's scrolling view, as it is."""
        b, view = self.box(selector, reveal=""), self.box(PANE, reveal="")
        return view["top"] <= b["top"] and b["bottom"] <= view["bottom"]


class HandDrags(DragWindow):
    """Properties and groups dragged with the X pointer, gripped anywhere on their row, at hand
    speeds from slow to a flick, onto every part of a card and onto the new-group button; a drop
    never spoils the next one, and the preview stays under the pointer over every column."""

    name = "hand-drag"

    def test_onto_every_part_of_a_card_at_every_speed(self):
        g1 = self.new_group()
        members = []
        # (field, where the row is gripped: dx from its left, None for its middle; where it is
        # let go; speed)
        drags = [
            ("title", None, lambda: self.at(hint(g1)), NORMAL),
            # once lost: gripped in the middle, let go on a member chip; and the next drop, on
            # the card's name
            ("comments", None, lambda: self.at(chip(g1, "Title")), NORMAL),
            ("genre", None, lambda: self.at(name_button(g1)), NORMAL),
            ("subtitle", 12, lambda: self.at(card(g1) + "//input"), SLOW),
            # the card's empty room: its right padding beside the chips, its bottom padding
            ("directors", -44, lambda: self.at(card(g1), dx=-4), QUICK),
            ("producers", None, lambda: self.at(card(g1), dy=-3), FLICK),
            # the header's type badge and member count
            ("writers", 30, lambda: self.at(count_badge(g1)), QUICK),
            ("publisher", -44, lambda: self.at(chip(g1, "Genre")), FLICK),
            ("content_provider", None, lambda: self.at(chip(g1, "Comments"), dx=2, dy=2), SLOW),
        ]
        for field, grip, target, speed in drags:
            with self.subTest(field=field, speed=speed):
                start = self.at(row(field), *(() if grip is None else (grip,)))
                self.hand_drag(start, target(), speed)
                members.append(label_of(field))
                self.wait_for_cards([[g1, members]])

        # The new-group button, then the new card, at every speed.
        self.hand_drag(self.at(row("encoded_by"), 12), self.at(NEW_BUTTON), QUICK)
        g2 = f"{NEW} 2"
        self.wait_for_cards([[g1, members], [g2, ["Encoded by"]]])
        self.session.wait_for("return document.body.innerText.includes('Đã tạo nhóm mới với \"Encoded by\"')")
        second = ["Encoded by"]
        for field, speed in (("author_url", FLICK), ("promotion_url", SLOW), ("composers", NORMAL),
                             ("conductors", QUICK)):
            with self.subTest(field=field, speed=speed):
                self.hand_drag(self.at(row(field)), self.at(chip(g2, "Encoded by")), speed)
                second.append(label_of(field))
                self.wait_for_cards([[g1, members], [g2, second]])
        self.session.screenshot("drag-hand-cards-dark-vi.png")

    def test_a_lost_drop_spoils_nothing(self):
        g1 = self.new_group()
        self.hand_drag(self.at(row("title")), self.at(hint(g1)))
        g2 = self.new_group()
        expected = [[g1, ["Title"]], [g2, []]]
        self.wait_for_cards(expected)
        # Let go over the file list, where nothing takes a drop: nothing changes.
        self.hand_drag(self.at(row("comments")), self.at("[role='grid'] [role='row']"), NORMAL)
        self.groups.wait_for_live_text("Đã thả Comments.")
        self.assertEqual(self.cards(), expected)
        # Let go in the gap between the two cards: nothing either.
        above, below = self.box(card(g1)), self.box(card(g2))
        self.hand_drag(self.at(row("comments")),
                       self.korvel.screen_point(below["x"], (above["bottom"] + below["top"]) / 2), QUICK)
        self.assertEqual(self.cards(), expected)
        # The next drops land, many times in a row, onto the name of the card.
        for field, speed in (("comments", NORMAL), ("genre", QUICK), ("mood", FLICK),
                             ("period", SLOW), ("initial_key", NORMAL), ("subtitle", QUICK)):
            with self.subTest(field=field):
                self.hand_drag(self.at(row(field)), self.at(name_button(g1)), speed)
                expected[0][1].append(label_of(field))
                self.wait_for_cards(expected)

    def test_groups_onto_groups_both_ways(self):
        names = []
        for field in ("title", "comments", "genre"):
            self.hand_drag(self.at(row(field)), self.at(NEW_BUTTON))
            names.append(f"{NEW} {len(names) + 1}" if names else NEW)
            self.session.wait_for(f"return document.querySelectorAll('[data-group-id]').length === {len(names)}")
        self.wait_for_cards([[names[0], ["Title"]], [names[1], ["Comments"]], [names[2], ["Genre"]]])
        # The header is the handle: gripped beside the member count.
        handle = lambda name: self.at(count_badge(name), dx=-1)
        # Down: the first card onto the last one's chip.
        self.hand_drag(handle(names[0]), self.at(chip(names[2], "Genre")), NORMAL)
        self.wait_for_cards([[names[1], ["Comments"]], [names[2], ["Genre", "Title"]]])
        # Up: the last card onto the first one's name, quickly.
        self.hand_drag(handle(names[2]), self.at(name_button(names[1])), QUICK)
        self.wait_for_cards([[names[1], ["Comments", "Genre", "Title"]]])

    def test_the_preview_stays_under_the_pointer_over_every_column(self):
        s = self.session
        grips = {"middle": (), "left": (10,), "right": (-44,)}
        stops = (("files", lambda: self.at("[role='grid']", dx=60)), ("properties", lambda: self.at(row("year"))),
                 ("groups", lambda: self.at(NEW_BUTTON)))
        for n, (grip, where) in enumerate(grips.items()):
            start = self.at(row("rating"), *where)
            self.settle()
            self.korvel.x(*self.press(start, NORMAL))
            last = start
            try:
                for column, point in stops:
                    point = point()
                    self.korvel.x(*self.moves(last, point, NORMAL))
                    last = point
                    s.wait_for(f"return !!document.querySelector(\"{PREVIEW}\")")
                    s.frames(2)
                    preview = self.box(PREVIEW, reveal="")
                    left, top = self.korvel.screen_point(preview["left"], preview["top"])
                    right, bottom = self.korvel.screen_point(preview["right"], preview["bottom"])
                    with self.subTest(grip=grip, column=column):
                        self.assertTrue(left < point[0] < right and top < point[1] < bottom,
                                        (point, preview))
                    if grip == "middle":
                        s.screenshot(f"drag-preview-over-{column}-dark-vi.png")
            finally:
                self.korvel.x("mouseup", 1)
            s.wait_for(f"return !document.querySelector(\"{PREVIEW}\")")
            # Let go over the new-group button: the rating has a group of its own, then goes
            # back to the pane for the next grip.
            self.wait_for_cards([[NEW, ["Rating"]]])
            self.clear_pane()


class KeyboardDrag(DragWindow):
    """The keyboard drag: Space takes a property or a group up, each arrow steps to the next drop
    target or the one before (the cards in order, then the new-group button), Space puts it
    down there and Escape calls it off. Real X key events."""

    name = "key-drag"

    def keys(self, *keys):
        self.korvel.focus()
        for key in keys:
            self.korvel.x("key", key)
            # a hand's pace: each key once the page has taken the one before it
            self.session.frames(2)
        self.settle()  # the preview glides to each target

    def focus(self, selector):
        """A real click on an element that takes no focus of its own inside the draggable one,
        which then holds the focus."""
        self.click_at(self.at(selector))
        self.session.wait_for("const a = document.activeElement;"
                              " return !!a && a.getAttribute('aria-roledescription') !== null")

    def preview_over(self, name):
        """Whether the preview's middle lies on the card (or the new-group button)."""
        p = self.box(PREVIEW, reveal="")
        t = self.box(card(name) if name else NEW_TARGET, reveal="")
        return t["left"] < p["x"] < t["right"] and t["top"] < p["y"] < t["bottom"]

    def test_space_arrows_space_put_a_property_into_the_next_group(self):
        g1, g2 = self.new_group(), self.new_group()
        self.focus(badge("title"))
        self.keys("space", "Down")
        self.assertTrue(self.preview_over(g1))
        self.keys("Down")
        self.assertTrue(self.preview_over(g2))
        self.keys("space")
        self.wait_for_cards([[g1, []], [g2, ["Title"]]])
        # One step from the start is the first card.
        self.focus(badge("comments"))
        self.keys("space", "Down", "space")
        self.wait_for_cards([[g1, ["Comments"]], [g2, ["Title"]]])
        # Back from the start is the last target, the new-group button.
        self.focus(badge("genre"))
        self.keys("space", "Up")
        self.assertTrue(self.preview_over(None))
        self.keys("space")
        g3 = f"{NEW} 3"
        self.wait_for_cards([[g1, ["Comments"]], [g2, ["Title"]], [g3, ["Genre"]]])
        self.session.wait_for("return document.body.innerText.includes('Đã tạo nhóm mới với \"Genre\"')")
        # The last target holds going on; one back is the last card.
        self.focus(badge("subtitle"))
        self.keys("space", "Down", "Down", "Down", "Down", "Down", "Up", "space")
        self.wait_for_cards([[g1, ["Comments"]], [g2, ["Title"]], [g3, ["Genre", "Subtitle"]]])
        # Escape calls it off.
        self.focus(badge("mood"))
        self.keys("space", "Down", "Escape")
        self.session.wait_for(f"return !document.querySelector(\"{PREVIEW}\")")
        self.wait_for_cards([[g1, ["Comments"]], [g2, ["Title"]], [g3, ["Genre", "Subtitle"]]])
        # A group steps over its own card and the new-group button: one step down from the
        # last card is the first one.
        self.focus(count_badge(g3))
        self.keys("space", "Down")
        self.assertTrue(self.preview_over(g1))
        self.session.screenshot("drag-keyboard-group-dark-vi.png")
        self.keys("space")
        self.wait_for_cards([[g1, ["Comments", "Genre", "Subtitle"]], [g2, ["Title"]]])


class NewGroupsInView(DragWindow):
    """A group just made, by the new-group button, by a drop on it or by split-all, is scrolled
    into the pane's view with its name showing, in both themes and both languages."""

    name = "new-in-view"

    def fill_pane(self):
        """Cards enough that the next one is made below the fold, the pane scrolled to its top."""
        while self.groups.pane_room_below() < 200:
            self.new_group()
        self.groups.pane_scroll_to_top()

    def assertNameShows(self, name):
        self.assertTrue(self.in_view(name_button(name)), name)

    def test_button_drop_and_split_all(self):
        s = self.session
        self.fill_pane()
        before = len(self.cards())
        self.click_at(self.at(NEW_BUTTON))
        s.wait_for(f"return document.querySelectorAll('[data-group-id]').length === {before + 1}")
        made = self.cards()[-1][0]
        self.settle()
        self.assertNameShows(made)

        self.groups.pane_scroll_to_top()
        self.hand_drag(self.at(row("title")), self.at(NEW_BUTTON), QUICK)
        self.wait_for_cards(self.cards()[:before + 1] + [[f"{NEW} {before + 2}", ["Title"]]])
        self.settle()
        self.assertNameShows(f"{NEW} {before + 2}")

        self.groups.pane_scroll_to_top()
        self.groups.press_split_all()
        s.wait_for(f"return document.querySelectorAll('[data-group-id]').length === {before + 2 + 24}")
        self.settle()
        first_made = self.cards()[before + 2][0]
        self.assertEqual(first_made, "Subtitle")  # the first ungrouped field's label
        self.assertNameShows(first_made)
        for theme, locale in (("dark", "vi"), ("light", "vi"), ("light", "en"), ("dark", "en")):
            self.page.set_look(theme, locale, point=False)
            s.hover("header")
            self.settle()
            self.assertNameShows(first_made)
            s.screenshot(f"drag-new-groups-in-view-{theme}-{locale}.png")
        self.page.set_look("dark", "vi", point=False)


def label_of(field):
    return LABELS[field]


if __name__ == "__main__":
    run.main(module=__name__)
