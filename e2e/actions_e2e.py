"""End-to-end tests of the actions dialog: an action list built in the real window and run over
real files, the written tags read back with exiftool.

Run with e2e/run or on its own:
    python3 e2e/actions_e2e.py --build build/release [-k Name]
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, run  # noqa: E402
from support.pages import actions  # noqa: E402
from support.pages.actions import CHANGE_CASE, REPLACE, SET_VALUE, step, step_value_field  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class ActionsOnRealFiles(KorvelWindow):
    """An action list (set the title from the file name and a counter, replace, change case) run
    over the ticked files of a real folder."""

    name = "actions"
    window_per_test = True  # its run rewrites the files

    @classmethod
    def prepare(cls):
        # Only the folder's path is typed into the dialog, so it stays ASCII.
        cls.folder = os.path.join(cls.base, "Clips 2026")
        os.makedirs(cls.folder)
        cls.names = ["bỏ qua.mp4", "vlog đà lạt.mp4", "VLOG hội an.m4v"]
        for name in cls.names:
            files.make_clip(os.path.join(cls.folder, name), "Bản gốc")

    # ---- small steps of a user ----

    def click(self, xpath):
        """The element scrolled into view as a user scrolls to it, then clicked."""
        self.actions_dialog.show(xpath)
        time.sleep(0.3)
        self.session.point_and_click(xpath)

    def type_into(self, xpath, text):
        """Clicks the field and types text, key by key."""
        self.click(xpath)
        self.session.send_keys(xpath, text)
        time.sleep(0.3)

    # ---- the test ----

    def test_an_action_list_runs_over_the_ticked_files(self):
        s, dialog = self.session, self.actions_dialog
        paths = [os.path.join(self.folder, name) for name in self.names]
        self.page.add_folder(self.folder, rows=3, timeout=20)
        # The list sorts by the bytes of the paths: "VLOG hội an" comes before "bỏ qua".
        self.assertEqual(self.file_list.keys(), sorted(paths, key=lambda p: p.encode()))
        self.file_list.tick("bỏ qua.mp4")

        dialog.open()
        self.assertIn(actions.NO_ACTIONS, self.page.dialog_text())
        dialog.press_new_action()
        s.wait_for("return !!document.querySelector('[role=\"option\"]')")

        # 1: set the title from the file name and a counter.
        dialog.add_step(SET_VALUE, click=self.click)
        dialog.open_step(0, click=self.click)
        self.type_into(step_value_field(0), "%filename% - %counter:01%")
        # 2: replace "vlog" in any case.
        dialog.add_step(REPLACE, click=self.click)
        dialog.open_step(1, click=self.click)
        self.type_into(step(1, "//input[@placeholder='vlog']"), "vlog")
        self.type_into(step(1, "//input[@placeholder='(để trống = xoá)']"), "travel")
        # 3: title case (the new step's own mode).
        dialog.add_step(CHANGE_CASE, click=self.click)
        self.assertEqual(dialog.summaries(), ["Title = %filename% - %counter:01%",
                                              'Title: "vlog" → "travel"', "Title → Chữ Đầu Từ"])
        dialog.open_step(2, click=self.click)
        self.assertEqual(dialog.selected_mode(2), "Chữ Hoa Đầu Từ")
        self.in_every_look()

        dialog.press_run(2)
        dialog.wait_until_ran(2)
        self.assertIn(actions.RAN.format(name=actions.NEW_ACTION), self.page.body_text())
        time.sleep(1)  # the toast has slid in
        s.screenshot("actions-run-done-dark-vi.png")

        titles = files.exiftool_titles(paths)
        self.assertEqual(titles, {
            "bỏ qua.mp4": "Bản gốc",                    # not ticked: untouched
            "VLOG hội an.m4v": "Travel Hội An - 01",  # first ticked in list order
            "vlog đà lạt.mp4": "Travel Đà Lạt - 02",
        })
        # The list was read again: the properties pane shows the new title of a file alone.
        dialog.close()
        self.file_list.tick_all()
        names = s.run("return [...document.querySelectorAll('[role=\"grid\"] [role=\"row\"] .truncate')]"
                      ".map(e => e.textContent)")
        self.assertIn("VLOG hội an.m4v", names)

    def in_every_look(self):
        """Screenshots of the dialog in both themes and both languages; ends dark and in Vietnamese
        with the dialog open."""
        s, page, dialog = self.session, self.page, self.actions_dialog
        looks = (("dark", "vi"), ("light", "vi"), ("light", "en"), ("dark", "en"), ("dark", "vi"))
        for i, (theme, locale) in enumerate(looks):
            if i > 0:
                dialog.close(looks[i - 1][1])
                page.press_theme(theme)
                page.press_language(locale)
                page.wait_for_theme(theme)
                dialog.open(locale)
                dialog.open_step(1, click=self.click)
            text = page.dialog_text()
            for expected in (actions.STEPS[locale], actions.RUN[locale].format(n=2)):
                self.assertIn(expected, text, f"{theme}/{locale}")
            self.assertEqual(actions.RAW_ACTION_TEXT.findall(text), [], f"{theme}/{locale}")
            if i < 4:
                s.hover("[role='dialog'] h2")
                time.sleep(0.5)
                s.screenshot(f"actions-dialog-real-{theme}-{locale}.png")


if __name__ == "__main__":
    run.main(module=__name__)
