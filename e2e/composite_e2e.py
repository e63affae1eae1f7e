"""End-to-end tests of the composited window: with the web view's layers drawn by GL (as on a
machine with a GPU; under Xvfb, Mesa renders that GL in software), every position that real
wheel scrolling leaves the file list at is drawn as the page has it.

Run with e2e/run or on its own:
    python3 e2e/composite_e2e.py --build build/release [-k Name]
Mesa's own settings (LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER, LP_NUM_THREADS) reach the
program from the environment the tests are started in.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402
from window_e2e import (GRID_BOX, NO_TOOLTIPS, REPAINT_LIST, SETTLED, VISIBLE_ROWS,  # noqa: E402
                        rows_drawn_otherwise)

CLIPS = 500

# The wheel as a hand turns it: (button, notches, pause between notches in ms). Button 5 scrolls
# down, 4 up. A few notches at a time with a pause between them (a finger's pace), and fast
# flicks of many notches that come quicker than the page draws its frames.
HAND = 120
FAST = 4
WHEEL_TURNS = [
    (5, 3, HAND), (5, 1, HAND), (5, 5, HAND), (5, 40, FAST), (4, 2, HAND), (5, 25, FAST),
    (4, 12, FAST), (5, 4, HAND), (5, 60, FAST), (4, 6, HAND), (4, 30, FAST), (5, 1, HAND),
    (5, 90, FAST), (4, 3, HAND), (4, 45, FAST), (5, 8, HAND),
]

# The list's offset as the scroller has it and as its rows are placed.
SCROLL_TOP = "return document.querySelector('[role=\"grid\"]').scrollTop"


def best_shift(drawn, fresh):
    """How far (in lines) the drawn picture sits from the fresh one where most of their lines
    agree, with the count of agreeing lines: a stale picture of an earlier scroll position shows
    as a shift; rows drawn with other content show as no shift with lines that disagree."""
    height = len(drawn)
    best = (0, sum(1 for a, b in zip(drawn, fresh) if a == b))
    for shift in range(-height + 1, height):
        agree = sum(1 for i in range(max(0, -shift), min(height, height - shift))
                    if drawn[i] == fresh[i + shift])
        if agree > best[1]:
            best = (shift, agree)
    return best


# The file list draws one more frame once it comes to rest (three times, each after two still
# frames), which mends the stale positions this test found before it.


class CompositedWheelScrolling(k.KorvelWindow):
    """500 real clips through the dialog in a composited window; the wheel, turned at a hand's
    pace and fast, down and up, leaves the list at 16 positions, and at each one the list on the
    screen is the list of the page: the same pixels as the list painted again from nothing."""

    name = "composite"

    @classmethod
    def program_env(cls):
        # llvmpipe on one thread composites the slowest, which shows the lag on every run.
        return {"KORVEL_COMPOSITING": "on", "LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "1")}

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(k.WORK, "composite-folder", "clips")
        k.make_clips(cls.folder, CLIPS)
        cls.start_window()
        s = cls.session
        # GL in software draws a frame of the whole window slowly, the more so on a busy
        # machine: the waits for the page's frames get more than WebDriver's 30 s.
        s.call("POST", "/timeouts", {"script": 180000})
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", cls.folder, cls.env, folder=True)
        s.wait_for("return document.querySelector('header') &&"
                   " document.querySelector('header').innerText.includes('· %d tệp')" % CLIPS, 300)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length > 0", 60)
        s.run(NO_TOOLTIPS)

    def grid_box(self):
        left, top, width, height = self.session.run(GRID_BOX)
        sx, sy = self.screen_point(left, top)
        # The scroll bar at the right is drawn by its own rules: left out.
        return [sx, sy, width - 16, height], top

    def drawn_otherwise(self, shot):
        """What of the list on the screen differs from the page's list: the rows drawn otherwise
        (empty when none), and what was on the screen and in the page. The screen is taken twice:
        as the scroll came to rest with the pointer still on the list, and once the hand has
        moved the pointer off it (any frame drawn for that might mend a stale picture)."""
        box, grid_top = self.grid_box()
        self.session.run_async(SETTLED)
        resting = k.grab_at_rest(self.env, shot + "-resting.png", box)
        rows = self.session.run(VISIBLE_ROWS)
        top = self.session.run(SCROLL_TOP)
        # Off the list, where nothing takes a hover look: the rows are then drawn without one,
        # as a repaint from nothing draws them.
        k.x(self.env, "mousemove", *self.parking)
        self.session.run_async(SETTLED)
        drawn = k.grab_at_rest(self.env, shot + "-drawn.png", box)
        hovered = self.session.run("return [...document.querySelectorAll('[role=\"row\"]:hover')]"
                                   ".map(r => r.getAttribute('aria-label'))")
        # Once the page is idle the screen must not change by itself: a frame that came later
        # would mean that the grab raced the drawing, not that the list was drawn stale.
        self.session.run_async(SETTLED)
        again = k.grab_at_rest(self.env, shot + "-drawn-later.png", box)
        self.assertEqual(k.differing_lines(drawn, again), [], f"{shot}: the idle screen changed")
        self.session.run_async(REPAINT_LIST)
        self.session.run_async(SETTLED)
        fresh = k.grab_at_rest(self.env, shot + "-repainted.png", box)
        self.assertEqual(self.session.run(VISIBLE_ROWS), rows,
                         f"{shot}: the pointer or the repaint moved the rows")
        # At rest, every row but the one under the pointer, which shows its hover look.
        under = [os.path.basename(r["key"]) for r in rows if r["top"] <= self.pointer[1] < r["bottom"]]
        wrong_resting = [w for w in rows_drawn_otherwise(rows, grid_top, resting, fresh)
                         if w[0] not in under]
        wrong_drawn = rows_drawn_otherwise(rows, grid_top, drawn, fresh)
        if not wrong_resting and not wrong_drawn:
            return None, top
        kept = []
        for part in ("resting", "drawn", "repainted"):  # under names no later grab takes
            name = f"{shot}-{os.path.basename(k.WORK)}-{part}.png"
            shutil.copyfile(os.path.join(k.WORK, "grabs", f"{shot}-{part}.png"),
                            os.path.join(k.ARTIFACTS, name))
            kept.append(name)
        shift, agree = best_shift(resting if wrong_resting else drawn, fresh)
        return (f"scrollTop {top}, rows {os.path.basename(rows[0]['key'])} .. "
                f"{os.path.basename(rows[-1]['key'])}; at rest {wrong_resting}, pointer off the "
                f"list {wrong_drawn} (rows hovered then: {hovered}); best match {agree} of "
                f"{len(drawn)} lines shifted by {shift};"
                f" screens {kept}"), top

    def turn_wheel(self, button, notches, pause):
        k.x(self.env, "mousemove", *self.screen_point(*self.pointer))
        if pause == FAST:
            k.x(self.env, "click", "--repeat", notches, "--delay", pause, button)
            return
        for _ in range(notches):
            k.x(self.env, "click", button)
            time.sleep(pause / 1000)

    def test_01_every_wheel_position_drawn_as_the_page_has_it(self):
        self.assertIn("web view drawing mode chosen mode=composited", self.driver.text())
        self.assertTrue(self.session.run("return window.__KORVEL_COMPOSITED__ === true"),
                        "the page is not told that it is composited")
        rows = self.session.run(VISIBLE_ROWS)
        row = rows[min(3, len(rows) - 1)]
        self.pointer = ((row["left"] + row["right"]) / 2, (row["top"] + row["bottom"]) / 2)
        footer = self.session.run("const b = document.querySelector('footer').getBoundingClientRect();"
                                  "return [b.left + b.width / 2, b.top + b.height / 2];")
        self.parking = self.screen_point(*footer)
        stale, tops = [], []
        for i, (button, notches, pause) in enumerate(WHEEL_TURNS):
            self.turn_wheel(button, notches, pause)
            wrong, top = self.drawn_otherwise(f"composite-{i:02d}")
            tops.append(top)
            if wrong:
                stale.append(f"position {i} ({notches} notches of {button} at {pause} ms): {wrong}")
        # The turns went somewhere each time, and both ways.
        self.assertEqual(len(set(tops)), len(tops), tops)
        self.assertEqual(stale, [], f"{len(stale)} of {len(WHEEL_TURNS)} positions drawn stale:\n"
                         + "\n".join(stale))
        self.assertQuietLog()


if __name__ == "__main__":
    k.main(module=__name__)
