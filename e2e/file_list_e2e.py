"""End-to-end tests of the file list and the properties pane in the real window: real files
through the real dialog and a real drop, the list's ticks and removals, the read errors, and the
values of one file, in both themes and both languages.

Run with e2e/run or on its own:
    python3 e2e/file_list_e2e.py --build build/release [-k Name]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import files, program, run, xinput  # noqa: E402
from support.pages.app import EVERY_LOOK  # noqa: E402
from support.window import KorvelWindow  # noqa: E402


class FileList(KorvelWindow):
    """A window of every test's own, listing a folder of real files (one too large to read, one
    not a video) added through the folder dialog."""

    TAGS = {"title": "Hoàng hôn trên sông Hàn", "subtitle": "Tập 1 — Đà Nẵng", "rating": 4,
            "tags": ["biển", "du lịch"], "year": "2024", "genre": "Tài liệu",
            "directors": "Lê Minh Anh"}

    name = "file-list"
    window_per_test = True

    @classmethod
    def prepare(cls):
        # The folder's path is typed into the dialog: xdotool types non-ASCII letters unreliably
        # (it borrows a spare key code for each), so only the names inside are Vietnamese.
        cls.folder = os.path.join(cls.base, "Phim he 2024")
        os.makedirs(os.path.join(cls.folder, "thêm"))
        f = lambda *names: os.path.join(cls.folder, *names)
        cls.sunset = f("Hoàng hôn.mp4")
        files.make_clip(cls.sunset, "Bản nháp", comment="Quay bằng flycam")
        files.make_clip(f("B-roll.m4v"), "Cảnh phụ")
        files.make_clip(f("phỏng vấn.mov"), "Phỏng vấn", muxer="mov")
        files.make_clip(f("thêm", "cảnh quay 2.m4b"), "Cảnh quay 2")
        cls.huge = f("quá lớn.mp4")
        with open(cls.huge, "wb") as big:
            big.truncate(5 * 1024 ** 3)  # sparse: 5 GiB that take no room
        with open(f("ghi chú.txt"), "w") as note:
            note.write("not a video\n")
        # The title overwrites FFmpeg's; the comment stays as FFmpeg wrote it (ilst), subtitle,
        # rating, tags and director go to Xtra.
        answers = program.invoke_korvel(("korvel_trust_paths", {"paths": [cls.folder]}),
                                        ("korvel_write_metadata",
                                         {"edits": [{"path": cls.sunset, "set": cls.TAGS}]}))
        assert answers[1]["ok"][0]["status"] == "Ok", answers
        cls.expected_paths = sorted(
            [cls.sunset, f("B-roll.m4v"), f("phỏng vấn.mov"), f("thêm", "cảnh quay 2.m4b"),
             cls.huge], key=lambda p: p.encode())
        cls.drops = os.path.join(cls.base, "drops")
        cls.season = os.path.join(cls.drops, "Season.01")  # a folder that looks like a file
        os.makedirs(cls.season)
        cls.note = os.path.join(cls.drops, "ghi chú")  # a file that looks like a folder
        with open(cls.note, "w") as note:
            note.write("x\n")

    @classmethod
    def arrange(cls):
        cls.page.add_folder(cls.folder, rows=5)

    # ---- the states the tests start from, made by a user's steps ----

    def tick_only(self, name):
        """Every file unticked, then name ticked again."""
        self.file_list.tick_all()
        self.file_list.tick(name)

    def keep_only(self, name):
        """Every file but name removed from the list; name stays, unticked."""
        self.file_list.tick(name)  # every new file is ticked: this one no longer
        self.file_list.remove_ticked(len(self.expected_paths) - 1)
        self.file_list.wait_for_count(1)
        self.assertEqual([(r["name"], r["ticked"]) for r in self.file_list.rows()], [(name, False)])

    def in_every_look(self, name, texts):
        """Screenshots in both themes and both languages; each must show the texts of its language
        and no untranslated key. Ends dark and in Vietnamese."""
        page = self.page
        page.blur()
        for theme, locale in EVERY_LOOK:
            page.set_look(theme, locale)
            page.rest_pointer()
            body = page.body_text()
            for text in texts[locale]:
                self.assertIn(text, body, f"{theme}/{locale}")
            self.assertEqual(page.raw_texts(body), [], f"{theme}/{locale}")
            self.session.screenshot(f"{name}-{theme}-{locale}.png")

    # ---- the tests ----

    def test_folder_from_the_dialog_lists_every_file_with_its_read_error(self):
        rows = self.file_list.rows()
        # Sorted by the bytes of the paths, the notes file left out, every new file ticked.
        self.assertEqual([r["path"] for r in rows], self.expected_paths)
        self.assertEqual([r["shown_path"] for r in rows], self.expected_paths)
        self.assertEqual([r["name"] for r in rows], [os.path.basename(p) for p in self.expected_paths])
        self.assertTrue(all(r["ticked"] and r["box"] for r in rows), rows)
        # Only the file too large to read carries the dot.
        self.assertEqual({r["name"]: r["dot"] for r in rows if r["dot"]}, {"quá lớn.mp4": "Lỗi đọc"})
        text = self.page.main_text()
        self.assertIn("Tệp\n5 tệp", text)
        self.assertIn("Thuộc tính\n25 chưa nhóm", text)
        # Several files loaded: the pane names the properties but shows no value.
        self.assertEqual(set(self.properties.values().values()), {None})

        self.file_list.hover_dot()
        self.page.wait_for_tooltip("Lỗi đọc: Tệp quá lớn (5368709120 byte). Giới hạn xử lý là 4 GB.")
        self.session.screenshot("files-read-error-tooltip.png")

    def test_one_ticked_file_in_both_themes_and_languages(self):
        file_list = self.file_list
        file_list.tick_all()
        self.assertEqual([r["ticked"] for r in file_list.rows()], [False] * 5)
        self.assertIn("Tệp\n5 tệp", self.page.main_text())
        self.assertEqual(file_list.remove_is_disabled(0), True)
        file_list.tick("Hoàng hôn.mp4")
        self.assertEqual([r["name"] for r in file_list.rows() if r["ticked"]], ["Hoàng hôn.mp4"])
        self.assertIn("Tệp\n1 / 5 đã chọn", self.page.main_text())
        self.assertTrue(file_list.tick_all_is_mixed())
        self.properties.select("title")  # the selected property, with its accent look
        self.in_every_look("list-one-ticked", {
            "vi": ["1 / 5 đã chọn", "Thuộc tính", "25 chưa nhóm", "MÔ TẢ", "Thêm thư mục"],
            "en": ["1 / 5 selected", "Files", "Properties", "25 ungrouped", "DESCRIPTION",
                   "Add folder"]})

    def test_delete_removes_the_ticked_files_else_the_focused_one(self):
        file_list = self.file_list
        self.tick_only("Hoàng hôn.mp4")
        file_list.tick("B-roll.m4v")
        file_list.tick("phỏng vấn.mov")
        file_list.tick("Hoàng hôn.mp4")  # unticked again
        self.assertIn("2 / 5 đã chọn", self.page.main_text())
        # Delete with ticks removes exactly the ticked files, even from another row's focus.
        file_list.focus_row(self.huge)
        file_list.press_delete()
        file_list.wait_for_count(3)
        self.assertEqual(file_list.names(), ["Hoàng hôn.mp4", "quá lớn.mp4", "cảnh quay 2.m4b"])
        self.assertEqual([r["ticked"] for r in file_list.rows()], [False] * 3)
        # With nothing ticked, Backspace removes the focused row's file.
        file_list.focus_row(self.huge)
        file_list.press_backspace()
        file_list.wait_for_count(2)
        self.assertEqual(file_list.names(), ["Hoàng hôn.mp4", "cảnh quay 2.m4b"])
        # A press on the row ticks it; the header's button removes the ticked files.
        file_list.press_path_of("cảnh quay 2.m4b")
        self.assertEqual([r["ticked"] for r in file_list.rows()], [False, True])
        file_list.remove_ticked(1)
        self.assertEqual(file_list.names(), ["Hoàng hôn.mp4"])
        self.assertIn("Tệp\n1 tệp", self.page.main_text())

    def test_one_listed_file_shows_its_values(self):
        self.keep_only("Hoàng hôn.mp4")
        values = self.properties.values()
        shown = {field: value for field, value in values.items() if value is not None}
        self.assertEqual(shown, {
            "title": "Hoàng hôn trên sông Hàn",      # ilst, written by korvel
            "subtitle": "Tập 1 — Đà Nẵng",           # Xtra
            "rating": "★★★★",                        # Xtra, as stars
            "tags": "biển, du lịch",                  # Xtra, joined for the form
            "comments": "Quay bằng flycam",           # ilst, as FFmpeg wrote it
            "year": "2024",
            "genre": "Tài liệu",
            "directors": "Lê Minh Anh",               # Xtra
        })
        self.assertEqual(len(values), 25)
        self.properties.select("subtitle")
        self.in_every_look("one-file-values", {
            "vi": ["Hoàng hôn trên sông Hàn", "Tập 1 — Đà Nẵng", "★★★★", "1 tệp", "NGUỒN GỐC"],
            "en": ["Hoàng hôn trên sông Hàn", "biển, du lịch", "★★★★", "1 files", "ORIGIN"]})

    def test_drop_reads_a_folder_named_like_a_file_then_scans_a_file_and_fails(self):
        self.keep_only("Hoàng hôn.mp4")
        page = self.page
        # Season.01 counts as a file and is read (an error); "ghi chú" counts as a folder and is
        # scanned after it (a failure of the whole load).
        xinput.drop_on_window([self.season, self.note], self.env,
                              lambda: page.wait_for("return document.querySelector('[role=\"alert\"]')", 20))
        rows = self.file_list.rows()
        self.assertEqual([(r["name"], r["ticked"], r["dot"]) for r in rows],
                         [("Hoàng hôn.mp4", False, None), ("Season.01", True, "Lỗi đọc")])
        self.assertEqual(page.alert_text().strip(),
                         "Không nạp được nguồn\nĐường dẫn không phải thư mục: " + self.note)
        # The load is over: the header's add buttons are back.
        self.assertEqual(page.enabled_add_buttons(), ["Thêm tệp", "Thêm thư mục"])
        self.file_list.hover_dot(self.season)
        page.wait_for_tooltip("Lỗi đọc: Lỗi đọc file: Is a directory (os error 21)")
        self.session.screenshot("drop-read-error-and-scan-error-dark-vi.png")
        self.in_every_look("scan-error", {
            "vi": ["Không nạp được nguồn", "1 / 2 đã chọn"],
            "en": ["Failed to load source", "1 / 2 selected"]})


if __name__ == "__main__":
    run.main(module=__name__)
