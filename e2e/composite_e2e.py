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
from support import files, pictures, run  # noqa: E402
from support.window import KorvelWindow  # noqa: E402
from window_e2e import rows_drawn_otherwise  # noqa: E402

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


class CompositedWheelScrolling(KorvelWindow):
    """500 real clips through the dialog in a composited window; the wheel, turned at a hand's
    pace and fast, down and up, leaves the list at 16 positions, and at each one the list on the
    screen is the list of the page: the same pixels as the list painted again from nothing. The
    test starts with the list at its top."""

    name = "composite"

    @classmethod
    def program_env(cls):
        # llvmpipe on one thread composites the slowest, which shows the lag on every run.
        return {"KORVEL_COMPOSITING": "on", "LP_NUM_THREADS": os.environ.get("LP_NUM_THREADS", "1")}

    @classmethod
    def prepare(cls):
        cls.folder = os.path.join(cls.base, "composite-folder", "clips")
        files.make_clips(cls.folder, CLIPS)

    @classmethod
    def arrange(cls):
        # GL in software draws a frame of the whole window slowly, the more so on a busy
        # machine: the waits for the page's frames get more than WebDriver's 30 s.
        cls.session.call("POST", "/timeouts", {"script": 180000})
        cls.page.add_large_folder(cls.folder, CLIPS, 300)

    def setUp(self):
        super().setUp()
        self.file_list.scroll_to_top()

    def drawn_otherwise(self, shot):
        """What of the list on the screen differs from the page's list: the rows drawn otherwise
        (empty when none), and what was on the screen and in the page. The screen is taken twice:
        as the scroll came to rest with the pointer still on the list, and once the hand has
        moved the pointer off it (any frame drawn for that might mend a stale picture)."""
        file_list = self.file_list
        box, grid_top = file_list.screen_box()
        file_list.settle()
        resting = pictures.grab_at_rest(self.env, shot + "-resting.png", box)
        rows = file_list.visible_rows()
        top = file_list.scroll_top()
        # Off the list, where nothing takes a hover look: the rows are then drawn without one,
        # as a repaint from nothing draws them.
        self.korvel.x("mousemove", *self.parking)
        file_list.settle()
        drawn = pictures.grab_at_rest(self.env, shot + "-drawn.png", box)
        hovered = file_list.hovered_rows()
        # Once the page is idle the screen must not change by itself: a frame that came later
        # would mean that the grab raced the drawing, not that the list was drawn stale.
        file_list.settle()
        again = pictures.grab_at_rest(self.env, shot + "-drawn-later.png", box)
        self.assertEqual(pictures.differing_lines(drawn, again), [], f"{shot}: the idle screen changed")
        file_list.repaint()
        file_list.settle()
        fresh = pictures.grab_at_rest(self.env, shot + "-repainted.png", box)
        self.assertEqual(file_list.visible_rows(), rows,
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
            name = f"{shot}-{os.path.basename(run.WORK)}-{part}.png"
            shutil.copyfile(pictures.grabbed(f"{shot}-{part}.png"), os.path.join(run.ARTIFACTS, name))
            kept.append(name)
        shift, agree = best_shift(resting if wrong_resting else drawn, fresh)
        return (f"scrollTop {top}, rows {os.path.basename(rows[0]['key'])} .. "
                f"{os.path.basename(rows[-1]['key'])}; at rest {wrong_resting}, pointer off the "
                f"list {wrong_drawn} (rows hovered then: {hovered}); best match {agree} of "
                f"{len(drawn)} lines shifted by {shift};"
                f" screens {kept}"), top

    def turn_wheel(self, button, notches, pause):
        self.korvel.x("mousemove", *self.korvel.screen_point(*self.pointer))
        if pause == FAST:
            self.korvel.x("click", "--repeat", notches, "--delay", pause, button)
            return
        for _ in range(notches):
            self.korvel.x("click", button)
            time.sleep(pause / 1000)

    def test_every_wheel_position_drawn_as_the_page_has_it(self):
        self.assertIn("web view drawing mode chosen mode=composited", self.driver.text())
        self.assertTrue(self.session.run("return window.__KORVEL_COMPOSITED__ === true"),
                        "the page is not told that it is composited")
        rows = self.file_list.visible_rows()
        row = rows[min(3, len(rows) - 1)]
        self.pointer = ((row["left"] + row["right"]) / 2, (row["top"] + row["bottom"]) / 2)
        footer = self.session.run("const b = document.querySelector('footer').getBoundingClientRect();"
                                  "return [b.left + b.width / 2, b.top + b.height / 2];")
        self.parking = self.korvel.screen_point(*footer)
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
    run.main(module=__name__)
