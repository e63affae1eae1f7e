"""End-to-end tests of the actions dialog: an action list built in the real window and run over
real files, the written tags read back with exiftool.

Run with e2e/run or on its own:
    python3 e2e/actions_e2e.py --build build/release [-k Name]
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as k  # noqa: E402

# Untranslated texts of the dialog: a raw dictionary key or an unfilled {placeholder}.
RAW_ACTION_TEXT = re.compile(r"\b(?:actions|editors|token|header)\.[a-z][a-z_.-]+\b|\{[a-z]+\}")


class ActionsOnRealFiles(k.KorvelWindow):
    """An action list (set the title from the file name and a counter, replace, change case) run
    over the ticked files of a real folder."""

    name = "actions"

    @classmethod
    def prepare(cls):
        # Only the folder's path is typed into the dialog, so it stays ASCII.
        cls.folder = os.path.join(cls.base, "Clips 2026")
        os.makedirs(cls.folder)
        cls.names = ["bỏ qua.mp4", "vlog đà lạt.mp4", "VLOG hội an.m4v"]
        for name in cls.names:
            k.make_clip(os.path.join(cls.folder, name), "Bản gốc")

    # ---- small steps of a user ----

    def show(self, xpath):
        """Scrolls the element into the middle of its scrolling box, as a user scrolls to it."""
        self.session.run("document.evaluate(arguments[0], document, null, "
                         "XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue"
                         ".scrollIntoView({block: 'center'})", xpath)
        time.sleep(0.3)

    def click(self, xpath):
        self.show(xpath)
        self.session.point_and_click(xpath)

    def element(self, xpath):
        found = self.session.call("POST", "/element", {"using": "xpath", "value": xpath})
        return next(iter(found.values()))

    def type_into(self, xpath, text):
        """Clicks the field and types text, key by key."""
        self.click(xpath)
        self.session.call("POST", f"/element/{self.element(xpath)}/value", {"text": text})
        time.sleep(0.3)

    def dialog_text(self):
        return self.session.run("const d = document.querySelector('[role=\"dialog\"]');"
                                "return d ? d.innerText : null")

    def add_step(self, add_label, type_label):
        s = self.session
        self.click(f"//*[@role='dialog']//button[normalize-space()='{add_label}']")
        s.wait_for("return !!document.querySelector('[role=\"menu\"]')")
        s.point_and_click(f"//*[@role='menuitem'][normalize-space()='{type_label}']")
        s.wait_for("return !document.querySelector('[role=\"menu\"]')")

    def open_card(self, index):
        self.click(f"//*[@data-step='{index}']//button[@aria-expanded='false']")

    def card(self, index, rest):
        return f"//*[@data-step='{index}']{rest}"

    def open_dialog(self, label):
        s = self.session
        s.point_and_click(f"//header//button[normalize-space()='{label}']")
        s.wait_for("return !!document.querySelector('[role=\"dialog\"]')")
        time.sleep(0.5)

    def close_dialog(self, label):
        s = self.session
        s.point_and_click(f"//*[@role='dialog']//button[normalize-space()='{label}']")
        s.wait_for("return !document.querySelector('[role=\"dialog\"]')")

    # ---- the test ----

    def test_01_an_action_list_runs_over_the_ticked_files(self):
        s = self.session
        paths = [os.path.join(self.folder, name) for name in self.names]
        s.point_and_click("//main//button[normalize-space()='Thêm thư mục']")
        k.choose_in_dialog("Chọn thư mục chứa video", self.folder, self.env, folder=True)
        s.wait_for("return document.querySelectorAll('[role=\"grid\"] [role=\"row\"]').length === 3", 20)
        # The list sorts by the bytes of the paths: "VLOG hội an" comes before "bỏ qua".
        listed = s.run("return [...document.querySelectorAll('[role=\"grid\"] [role=\"row\"]')]"
                       ".map(r => r.dataset.key)")
        self.assertEqual(listed, sorted(paths, key=lambda p: p.encode()))
        s.point_and_click("//input[@type='checkbox' and @aria-label='Tick để áp dụng cho bỏ qua.mp4']"
                          "/ancestor::label[1]")

        self.open_dialog("Tác vụ")
        self.assertIn("Chưa có tác vụ nào.", self.dialog_text())
        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Tác vụ mới']")
        s.wait_for("return !!document.querySelector('[role=\"option\"]')")

        # 1: set the title from the file name and a counter.
        self.add_step("Thêm bước", "Đặt giá trị")
        self.open_card(0)
        self.type_into(self.card(0, "//input[@aria-label='Giá trị hoặc %token%']"),
                       "%filename% - %counter:01%")
        # 2: replace "vlog" in any case.
        self.add_step("Thêm bước", "Thay thế")
        self.open_card(1)
        self.type_into(self.card(1, "//input[@placeholder='vlog']"), "vlog")
        self.type_into(self.card(1, "//input[@placeholder='(để trống = xoá)']"), "travel")
        # 3: title case (the new step's own mode).
        self.add_step("Thêm bước", "Chuyển chữ")
        summaries = s.run("return [...document.querySelectorAll('[data-summary]')].map(e => e.textContent)")
        self.assertEqual(summaries, ["Title = %filename% - %counter:01%", 'Title: "vlog" → "travel"',
                                     "Title → Chữ Đầu Từ"])
        self.open_card(2)
        self.assertEqual(s.run("return document.querySelector('[data-step=\"2\"] [role=\"tab\"]"
                               "[aria-selected=\"true\"]').textContent"), "Chữ Hoa Đầu Từ")
        self.in_every_look()

        s.point_and_click("//*[@role='dialog']//button[normalize-space()='Chạy trên 2 tệp']")
        s.wait_for("return document.body.innerText.includes('Đã cập nhật 2 tệp')", 60)
        self.assertIn('Đã chạy tác vụ "Tác vụ mới"', s.run("return document.body.innerText"))
        time.sleep(1)  # the toast has slid in
        s.screenshot("actions-run-done-dark-vi.png")

        titles = k.exiftool_titles(paths)
        self.assertEqual(titles, {
            "bỏ qua.mp4": "Bản gốc",                    # not ticked: untouched
            "VLOG hội an.m4v": "Travel Hội An - 01",  # first ticked in list order
            "vlog đà lạt.mp4": "Travel Đà Lạt - 02",
        })
        # The list was read again: the properties pane shows the new title of a file alone.
        self.close_dialog("Đóng")
        s.point_and_click("//input[@aria-label='Tick / bỏ tick tất cả tệp']/ancestor::label[1]")
        names = s.run("return [...document.querySelectorAll('[role=\"grid\"] [role=\"row\"] .truncate')]"
                      ".map(e => e.textContent)")
        self.assertIn("VLOG hội an.m4v", names)

    def in_every_look(self):
        """Screenshots of the dialog in both themes and both languages; ends dark and in Vietnamese
        with the dialog open."""
        s = self.session
        looks = (("dark", "vi"), ("light", "vi"), ("light", "en"), ("dark", "en"), ("dark", "vi"))
        labels = {"vi": ("Tác vụ", "Đóng", "Các bước thực hiện", "Chạy trên 2 tệp"),
                  "en": ("Actions", "Close", "Steps", "Run on 2 files")}
        for i, (theme, locale) in enumerate(looks):
            if i > 0:
                previous = looks[i - 1][1]
                self.close_dialog(labels[previous][1])
                s.point_and_click(f"//button[@aria-label='{'Sáng' if theme == 'light' else 'Tối'}' or @aria-label='{'Light' if theme == 'light' else 'Dark'}']")
                s.point_and_click(f"//button[normalize-space()='{locale.upper()}']")
                s.wait_for("return document.documentElement.classList.contains('dark') === "
                           + ("true" if theme == "dark" else "false"))
                self.open_dialog(labels[locale][0])
                self.open_card(1)
            text = self.dialog_text()
            for expected in labels[locale][2:]:
                self.assertIn(expected, text, f"{theme}/{locale}")
            self.assertEqual(RAW_ACTION_TEXT.findall(text), [], f"{theme}/{locale}")
            if i < 4:
                s.hover("[role='dialog'] h2")
                time.sleep(0.5)
                s.screenshot(f"actions-dialog-real-{theme}-{locale}.png")


if __name__ == "__main__":
    k.main(module=__name__)
