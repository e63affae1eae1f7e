/*
 * Tests the tag rewrite of an MP4 file whose moov box ends the file: rewrite_tags checks the
 * edit's limits, rebuilds moov's udta with one new tag meta of ilst items and one Xtra box of
 * entries, patches moov's size and writes a temporary file that replaces the original.
 * verify_written reads the file back and reports through compare_fields where it differs from the
 * edit. Boxes are built byte by byte with the support helpers, each case runs in its own TempDir,
 * and an injected fault makes the rename fail. Refused edits must leave the file byte-identical
 * with no temporary file left behind.
 */
#include "pipeline/stage3_write.hpp"
#include "platform/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pipeline/box_utils.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file_ops.hpp"
#include "support/boxes.hpp"
#include "support/faults.hpp"
#include "support/media.hpp"

// Expected values name only their present fields; the others are absent by default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace korvel {

// Lets gtest print a FieldMismatch as {field, expected, actual}, showing an absent side as
// <absent>.
void PrintTo(const FieldMismatch& m, std::ostream* os) {
  *os << '{' << m.field << ", " << m.expected.value_or("<absent>") << ", "
      << m.actual.value_or("<absent>") << '}';
}

namespace {

using namespace korvel::test;
using Mismatches = std::vector<FieldMismatch>;

// Taken while the test program starts, before any test: the process's first temporary name.
const std::string kFirstTempName = temp_path_for("first.mp4", "korvel-write");

// ---- fixtures ----

const Bytes kFtyp = box("ftyp", "isom" + u32(0x200) + "isomiso2mp41");
// 40 bytes of media ahead of moov, so moov stays the last box as the rewrite requires.
const Bytes kMdat = box("mdat", Bytes(40, 'm'));
const Bytes kMvhd = full_box("mvhd", 0, Bytes(96, 'v'));
// A trak after udta, so the tests also see that children following udta are kept.
const Bytes kTrak = box("trak", {box("tkhd", Bytes(20, 't'))});

// The handler every new tag meta has: "mdir" and manufacturer "appl".
const Bytes kHdlr = u32(33) + "hdlr" + u32(0) + u32(0) + "mdirappl" + u32(0) + u32(0) + '\0';

// moov at the end of the file, with children before and after udta.
Bytes movie(std::string_view udta_payload) {
  // ftyp, mdat, then moov holding mvhd, udta and trak, in that order.
  return kFtyp + kMdat + box("moov", {kMvhd, box("udta", udta_payload), kTrak});
}

// The meta form the rewrite writes: a zero version and flags word, the fixed handler, the ilst,
// then any further meta children after the ilst.
Bytes new_meta(std::string_view ilst_payload, std::string_view more = {}) {
  return box("meta", u32(0) + kHdlr + box("ilst", ilst_payload) + Bytes(more));
}
// A text item is an ilst item with data type 1.
Bytes text_item(std::string_view code, std::string_view text) {
  return ilst_item(code, 1, text);
}
Bytes nam(std::string_view text) {
  return text_item(a9("nam"), text);
}
// An old-style meta as a full box whose handler comes from the hdlr helper rather than kHdlr; the
// children follow it.
Bytes old_meta(std::string_view handler, std::string_view children) {
  return full_box("meta", 0, hdlr(handler) + Bytes(children));
}
// An Xtra entry holding UTF-16 text.
Bytes text_entry(std::string_view name, std::u16string_view text) {
  return xtra_text_entry(name, text);
}
// A tag meta of the old file (the handler of the test builders) holding just a title.
Bytes titled(std::string_view title) {
  return old_meta("mdir", box("ilst", nam(title)));
}

// set holds the fields to write and clear the field names to remove.
MetadataEdit edit_of(const std::string& path, StandardFields set = {},
                     std::vector<std::string> clear = {}) {
  MetadataEdit edit;
  edit.path = path;
  edit.set = std::move(set);
  edit.clear = std::move(clear);
  return edit;
}

// Gives the finder's error text in angle brackets when moov or udta is not found, so the failure
// shows up in the comparison instead of ending the test.
Bytes udta_payload_of(const Bytes& file) {
  auto boxes = find_moov_udta(span_of(file));
  if (!boxes) return "<" + boxes.error() + ">";
  return file.substr(boxes->udta.payload_offset(), boxes->udta.payload_size());
}

// Collects the names ending in ".tmp"; an empty result shows that a rewrite, failed or finished,
// left no temporary file in the folder.
std::vector<std::string> temp_files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename());
  }
  return names;
}

// The file at path holds udta_payload; answers the rewrite and leaves the new bytes in *after.
Result<RewriteReport> rewrite(const TempDir& dir, std::string_view udta_payload, StandardFields set,
                              std::vector<std::string> clear = {}, Bytes* after = nullptr) {
  const std::string path = dir.file("clip.mp4");
  write_file(path, movie(udta_payload));
  auto report = rewrite_tags(edit_of(path, std::move(set), std::move(clear)));
  // The file is read back even after a refusal, so tests can check that it is unchanged.
  if (after) *after = read_file(path);
  return report;
}

// ---- the edit's limits ----

TEST(RewriteLimits, TextsTagsAndTheirOrder) {
  // 4096 bytes is the longest text accepted; one more byte is refused.
  const std::string at_limit(4096, 'a');
  const std::string over(4097, 'a');
  struct Case {
    std::string name;
    StandardFields set;
    std::string error;  // empty: written
  };
  // In the third case subtitle, mood, initial_key and the 70-tag count are all over their limits,
  // yet only subtitle is named: the checks run in a fixed order and stop at the first failure. The
  // tag case counts from 1, and the tag of exactly 4096 bytes passes.
  const std::vector<Case> cases = {
      {"title of 4096 bytes", {.title = at_limit}, ""},
      {"title of 4097 bytes", {.title = over}, "Trường 'title' vượt quá 4096 byte"},
      {"text fields in their order",
       {.subtitle = over, .tags = std::vector<std::string>(70), .mood = over, .initial_key = over},
       "Trường 'subtitle' vượt quá 4096 byte"},
      {"64 tags", {.tags = std::vector<std::string>(64, "t")}, ""},
      {"65 tags",
       {.tags = std::vector<std::string>(65, "t")},
       "Có quá nhiều thẻ (tối đa 64), nhận được 65"},
      {"third tag of 4097 bytes",
       {.tags = std::vector<std::string>{"a", at_limit, over, over}},
       "Thẻ thứ 3 vượt quá 4096 byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The bytes the file must still hold whenever the edit is refused.
    const Bytes before = movie(titled("Old"));
    Bytes after;
    auto report = rewrite(dir, titled("Old"), c.set, {}, &after);
    if (c.error.empty()) {
      ASSERT_TRUE(report.has_value()) << report.error().message();
      // When the edit sets no title, the old title "Old" must survive the rewrite.
      EXPECT_EQ(read_current_tags(span_of(after)).title, c.set.title.value_or("Old"));
    } else {
      ASSERT_FALSE(report.has_value());
      EXPECT_EQ(report.error(), AppError::other(c.error));
      // A refused edit writes nothing at all.
      EXPECT_EQ(after, before);
    }
  }
}

// A sparse file of the given size, with head written at its start.
void sparse_file(const std::string& path, std::uint64_t size, std::string_view head = {}) {
  // Writes head, then truncate extends the file with zeros as a hole, so a file of several GiB
  // takes no real disk space.
  write_file(path, head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << std::strerror(errno);
}

TEST(RewriteLimits, FileOfFourGibibytesPassesAndOneByteMoreIsTooLarge) {
  TempDir dir;
  const std::string path = dir.file("big.mp4");
  const std::uint64_t limit = std::uint64_t{1} << 32;
  // Exactly 2^32 = 4294967296 bytes passes the size check and fails later only because the zeros
  // hold no moov.
  sparse_file(path, limit);
  // All zeros: past the size check, there is no moov to be found.
  EXPECT_EQ(rewrite_tags(edit_of(path, {.title = "T"})).error(),
            AppError::other("Không tìm thấy hộp moov"));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(limit + 1)), 0);
  EXPECT_EQ(rewrite_tags(edit_of(path, {.title = "T"})).error(),
            AppError::file_too_large(limit + 1));
  // verify_written applies the same size limit before reading.
  EXPECT_EQ(verify_written(edit_of(path, {.title = "T"})).error(),
            AppError::file_too_large(limit + 1));
  EXPECT_EQ(AppError::file_too_large(limit + 1).message(),
            "Tệp quá lớn (4294967297 byte). Giới hạn xử lý là 4 GB.");
}

// ---- the bytes written ----

TEST(RewriteBytes, ItemsEntriesHandlerAndSizesExactly) {
  TempDir dir;
  Bytes after;
  // The old udta holds only a free box, which must stay in front of the new tags.
  auto report = rewrite(dir, box("free", "pad!"),
                        {.title = "T",
                         .subtitle = "é\U0001F600",
                         .rating = 3,
                         .tags = std::vector<std::string>{"a", "b"},
                         .comments = "C",
                         .directors = "D",
                         .part_of_set = DiscPair{1, 2},
                         .beats_per_minute = 120},
                        {}, &after);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  // Four items (title, comments, disk, tmpo) and four entries (subtitle, rating, tags, directors):
  // each field goes to exactly one of the two places.
  EXPECT_EQ(report->item_count, 4u);
  EXPECT_EQ(report->entry_count, 4u);

  // The disk item has data type 0 and four 16-bit words, 0, 1, 2 and 0, holding part 1 of 2; tmpo
  // has data type 21 and holds 120 as one 16-bit word.
  const Bytes items = nam("T") + text_item(a9("cmt"), "C") +
                      ilst_item("disk", 0, u16(0) + u16(1) + u16(2) + u16(0)) +
                      ilst_item("tmpo", 21, u16(120));
  // Rating 3 is stored as the number 50, and the tags are joined with ';' into one WM/Category
  // entry.
  const Bytes entries = text_entry("WM/SubTitle", u"é\U0001F600") +
                        xtra_int_entry("WM/SharedUserRating", 50) +
                        text_entry("WM/Category", u"a;b") + text_entry("WM/Director", u"D");
  // The whole file: only udta and the size of moov differ from the old one.
  EXPECT_EQ(after, movie(box("free", "pad!") + new_meta(items) + box("Xtra", entries)));
  // The handler and meta layouts by their sizes, as a check on the expected bytes themselves.
  EXPECT_EQ(kHdlr.size(), 33u);
  // 8 for meta's header, 4 for its version and flags and 33 for the handler make 45, plus 8 for an
  // empty ilst.
  EXPECT_EQ(new_meta("").size(), 45u + 8u);
}

// moov's size is rewritten in the field's own form: a 32-bit size stays 32-bit, a size of 0 (to
// the end of the file) becomes the real 32-bit size, and a 64-bit size stays 64-bit.
TEST(RewriteBytes, MoovSizeFieldIsPatchedInItsOwnForm) {
  const Bytes old_udta = box("udta", titled("Old"));
  const Bytes new_udta = box("udta", new_meta(nam("New title")));
  const Bytes rest = kMvhd + old_udta + kTrak;
  const Bytes new_rest = kMvhd + new_udta + kTrak;
  struct Case {
    std::string name;
    Bytes moov;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"32-bit size", box("moov", rest), box("moov", new_rest)},
      {"size field 0 gets the real size", raw_box(0, "moov", rest), box("moov", new_rest)},
      {"64-bit size stays 64-bit", box64("moov", rest), box64("moov", new_rest)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("clip.m4v");
    write_file(path, kFtyp + kMdat + c.moov);
    ASSERT_TRUE(rewrite_tags(edit_of(path, {.title = "New title"})).has_value());
    EXPECT_EQ(read_file(path), kFtyp + kMdat + c.expected);
  }
}

TEST(RewriteBytes, MediaLongerThanWhatGoesToTheDiskAtOnceIsCopiedWhole) {
  TempDir dir;
  const std::string path = dir.file("long.mp4");
  // 72 MiB of media, each MiB marked with its number, so that a stretch written out of place
  // shows.
  Bytes mebibyte;
  // Fills one MiB with 32-bit words computed from their index.
  for (std::uint32_t i = 0; mebibyte.size() < (std::size_t{1} << 20); ++i) {
    mebibyte += u32(i * 2654435761u);
  }
  Bytes media;
  // Each MiB starts with its own number in place of its first word, so no two MiBs are the same
  // and a stretch copied to the wrong place is caught.
  for (std::uint32_t n = 0; n < 72; ++n) media += u32(n) + mebibyte.substr(4);
  const Bytes moov = box("moov", {kMvhd, box("udta", titled("Old"))});
  write_file(path, kFtyp + box("mdat", media) + moov);
  ASSERT_TRUE(rewrite_tags(edit_of(path, {.title = "New"})).has_value());
  // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print 72 MiB of bytes.
  EXPECT_TRUE(read_file(path) ==
              kFtyp + box("mdat", media) + box("moov", {kMvhd, box("udta", new_meta(nam("New")))}));
}

TEST(RewriteBytes, ThirtyTwoBitMoovThatOutgrowsItsFieldIsRefused) {
  TempDir dir;
  const std::string path = dir.file("huge.mov");
  // moov fills a sparse file just under 4 GiB: an empty udta, then a free box to the end.
  const std::uint64_t size = (std::uint64_t{1} << 32) - 16;
  sparse_file(path, size,
              u32(static_cast<std::uint32_t>(size)) + "moov" + box("udta", "") +
                  u32(static_cast<std::uint32_t>(size - 16)) + "free");
  // The old empty udta's 8 bytes are replaced by the new udta, which takes moov past what 32 bits
  // can hold; the error names offset 0 and that size.
  const std::uint64_t grown = size - 8 + box("udta", new_meta(nam("T"))).size();
  EXPECT_EQ(rewrite_tags(edit_of(path, {.title = "T"})).error(),
            AppError::other(fmt::format(
                "Box at offset 0 needs 64-bit size ({}) but uses 32-bit field", grown)));
  // The refusal comes before any temporary file is left.
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

// ---- what the new udta keeps ----

TEST(RewriteUdta, RebuildKeepsEverythingBesideTheTableAndPutsTheTagsLast) {
  struct Case {
    std::string name;
    Bytes old_payload;
    StandardFields set;
    Bytes expected;
  };
  const Bytes other_meta = old_meta("mdta", box("keys", "k1"));
  const Bytes cover = ilst_item("covr", 13, "JPEG");
  const Bytes freeform =
      box("----", box("mean", "com.apple.iTunes") + box("name", "X") + data_atom(1, "free text"));
  const Bytes foo = text_entry("WM/Foo", u"keep");
  const Bytes bar = xtra_int_entry("WM/Bar", 7);
  // The first case keeps the non-tag children (the mdta meta, free, cprt) in their order and moves
  // the tags to the end, the new meta then one Xtra; new items and entries come first, untouched
  // ones follow as they were, and meta's own free box stays after ilst. The second drops every old
  // form of the fields set, a duplicate title and the old gnre genre included, and writes a new
  // genre item, a tmpo of type 21 and rating 2 as 25. The third folds both tag metas and both
  // Xtras into one, keeping the first title and every other item and entry in file order.
  const std::vector<Case> cases = {
      {"children in order, items and entries of fields the edit leaves alone kept as they are",
       other_meta + box("free", "pad") +
           old_meta("mdir", box("ilst", {nam("Old"), cover, freeform, text_item("tmpo", "120"),
                                         ilst_item("disk", 0, u16(0) + u16(1) + u16(2))}) +
                                box("free", "metapad")) +
           box("Xtra", {text_entry("WM/SubTitle", u"Sub"), foo,
                        xtra_entry("WM/SharedUserRating", 1, xtra_value(8, utf16le(u"5"))), bar}) +
           box("cprt", "c"),
       {.title = "New"},
       other_meta + box("free", "pad") + box("cprt", "c") +
           new_meta(nam("New") + cover + freeform + text_item("tmpo", "120") +
                        ilst_item("disk", 0, u16(0) + u16(1) + u16(2)),
                    box("free", "metapad")) +
           box("Xtra", {text_entry("WM/SubTitle", u"Sub"), foo,
                        xtra_entry("WM/SharedUserRating", 1, xtra_value(8, utf16le(u"5"))), bar})},
      {"fields the edit writes lose every old form",
       old_meta("mdir", box("ilst", {nam("Old"), text_item("tmpo", "120"),
                                     ilst_item("gnre", 0, u16(18)), nam("Older")})) +
           box("Xtra", {xtra_entry("WM/SharedUserRating", 1, xtra_value(8, utf16le(u"5"))), foo}),
       {.title = "New", .rating = 2, .genre = "Jazz", .beats_per_minute = 90},
       new_meta(nam("New") + ilst_item(a9("gen"), 1, "Jazz") + ilst_item("tmpo", 21, u16(90))) +
           box("Xtra", xtra_int_entry("WM/SharedUserRating", 25) + foo)},
      {"every tag meta and Xtra folded into one",
       old_meta("mdir", box("ilst", {nam("A"), cover})) + box("Xtra", {foo}) +
           old_meta("mdir", box("ilst", {nam("hidden"), ilst_item("covr", 14, "PNG")})) +
           box("Xtra", {text_entry("WM/Mood", u"calm"), bar}),
       {},
       new_meta(nam("A") + cover + ilst_item("covr", 14, "PNG")) +
           box("Xtra", foo + text_entry("WM/Mood", u"calm") + bar)},
      {"a udta child that cannot be stepped over closes the new udta",
       box("free", "") + raw_box(0, "junk", "to the end") + box("cprt", "after"),
       {.title = "T"},
       box("free", "") + new_meta(nam("T")) + raw_box(0, "junk", "to the end") +
           box("cprt", "after")},
      {"items, meta children and entries that cannot be stepped over follow the kept ones",
       old_meta("mdir", box("ilst", cover + u32(3) + "bad") + box("free", "") + u32(2) + "bad") +
           box("Xtra", foo + u32(11) + "short"),
       {.title = "T", .subtitle = "S"},
       new_meta(nam("T") + cover + u32(3) + "bad", box("free", "") + u32(2) + "bad") +
           box("Xtra", text_entry("WM/SubTitle", u"S") + foo + u32(11) + "short")},
      {"no tags before and none set: nothing added", box("free", "x"), {}, box("free", "x")},
  };
  // Only udta's payload is compared here; the rest of the file is covered by the byte tests above.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes after;
    auto report = rewrite(dir, c.old_payload, c.set, {}, &after);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(udta_payload_of(after), c.expected);
  }
}

TEST(RewriteUdta, KeptBytesThatWouldHideTheNewTagsAreRefused) {
  // The 32-bit walk stops at the 64-bit box, the reader's Xtra walk reads it: kept after the
  // new Xtra it would be the last one, hiding the new subtitle.
  TempDir dir;
  // The 32-bit walk stops at the free box's end and cannot step over the 64-bit Xtra, but the tag
  // reader's Xtra walk does read it.
  const Bytes payload = box("free", "") + box64("Xtra", text_entry("WM/SubTitle", u"hidden"));
  Bytes after;
  auto report = rewrite(dir, payload, {.subtitle = "new"}, {}, &after);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(),
            AppError::other("udta chứa dữ liệu không đọc được sẽ che các thẻ mới; tệp không được "
                            "ghi"));
  // The refusal leaves the file as it was and no temporary file behind.
  EXPECT_EQ(after, movie(payload));
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

TEST(RewriteUdta, LayoutsThatCannotBeRewrittenLeaveTheFileAlone) {
  const Bytes udta = box("udta", titled("T"));
  struct Case {
    std::string name;
    Bytes file;
    std::string error;
  };
  // mdat after moov is reported with the 48 bytes (mdat's 8-byte header and 40 bytes of media)
  // that follow moov; a moov claiming 4000 bytes runs past the end of the file.
  const std::vector<Case> cases = {
      {"mdat after moov", kFtyp + box("moov", {kMvhd, udta}) + kMdat,
       "Tệp không có moov ở cuối (48 byte sau moov). Cần chạy +faststart trước"},
      {"no moov", kFtyp + kMdat, "Không tìm thấy hộp moov"},
      {"moov past the end", kFtyp + raw_box(4000, "moov", udta),
       "Kích thước moov vượt quá kích thước tệp"},
      {"no udta", kFtyp + box("moov", {kMvhd, kTrak}), "Không tìm thấy hộp udta trong moov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("clip.mp4");
    write_file(path, c.file);
    EXPECT_EQ(rewrite_tags(edit_of(path, {.title = "New"})).error(), AppError::other(c.error));
    // Each layout that cannot be rewritten leaves the file byte-identical.
    EXPECT_EQ(read_file(path), c.file);
    EXPECT_TRUE(temp_files_in(dir.path()).empty());
  }
}

// ---- merge and verification ----

TEST(RewriteMerge, WhatTheFileHoldsAfterAnEditAndWhatVerificationSays) {
  // A title and a year item in the tag meta, plus a subtitle entry in Xtra.
  const Bytes both = old_meta("mdir", box("ilst", {nam("T"), text_item(a9("day"), "1999")})) +
                     box("Xtra", {text_entry("WM/SubTitle", u"S")});
  const std::string long_text(5000, 'x');
  std::u16string long_tags;
  // 70 tags joined with ';', more than the edit's limit of 64, held in the file before the edit.
  for (int i = 0; i < 70; ++i) long_tags += u"t;";
  struct Case {
    std::string name;
    Bytes old_payload;
    StandardFields set;
    std::vector<std::string> clear;
    StandardFields read_back;
    Mismatches mismatches;
    std::size_t items = 0, entries = 0;
  };
  // items and entries are the counts the report must give. Clearing wins over setting the same
  // field and is reported as a mismatch; rating 7 is stored as 99 and reads back as 5; tags read
  // back trimmed and split at ';', and are compared joined with ';', so "a;b" passes while " a"
  // does not; an empty tag list and empty texts are written and read back as present.
  const std::vector<Case> cases = {
      {"empty edit rebuilds from the tags read",
       box("Xtra", {text_entry("WM/Director", u"D")}) + old_meta("mdir", box("ilst", nam("T"))),
       {},
       {},
       {.title = "T", .directors = "D"},
       {},
       1,
       1},
      {"set replaces, clear removes, other names ignored",
       both,
       {.title = "New", .tags = std::vector<std::string>{"x"}},
       {"year", "nonsense", "mood"},
       {.title = "New", .subtitle = "S", .tags = std::vector<std::string>{"x"}},
       {},
       1,
       2},
      {"set and cleared is cleared and reported",
       both,
       {.title = "X"},
       {"title"},
       {.subtitle = "S", .year = "1999"},
       {{"title", "X", std::nullopt}},
       1,
       1},
      {"clearing every field writes no item or entry",
       both,
       {},
       {"title", "year", "subtitle"},
       {},
       {},
       0,
       0},
      {"rating 7 is stored as 99 and reads back as 5",
       "",
       {.rating = 7},
       {},
       {.rating = 5},
       {{"rating", "7", "5"}},
       0,
       1},
      {"rating 0 is stored as 0", "", {.rating = 0}, {}, {.rating = 0}, {}, 0, 1},
      {"a tag with a leading blank reads back trimmed",
       "",
       {.tags = std::vector<std::string>{" a", "b"}},
       {},
       {.tags = std::vector<std::string>{"a", "b"}},
       {{"tags", " a;b", "a;b"}},
       0,
       1},
      {"a tag holding ';' reads back as two and passes",
       "",
       {.tags = std::vector<std::string>{"a;b"}},
       {},
       {.tags = std::vector<std::string>{"a", "b"}},
       {},
       0,
       1},
      {"an empty tag list is an empty entry and passes",
       "",
       {.tags = std::vector<std::string>{}},
       {},
       {.tags = std::vector<std::string>{}},
       {},
       0,
       1},
      {"empty texts are present",
       "",
       {.title = "", .mood = ""},
       {},
       {.title = "", .mood = ""},
       {},
       1,
       1},
      {"limits apply to the edit, not to what the file holds",
       old_meta("mdir", box("ilst", nam(long_text))) +
           box("Xtra", {text_entry("WM/Category", long_tags)}),
       {.year = "2024"},
       {},
       {.title = long_text, .tags = std::vector<std::string>(70, "t"), .year = "2024"},
       {},
       2,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Bytes after;
    auto report = rewrite(dir, c.old_payload, c.set, c.clear, &after);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->path, dir.file("clip.mp4"));
    EXPECT_EQ(report->item_count, c.items);
    EXPECT_EQ(report->entry_count, c.entries);
    // The whole set of fields read from the new bytes must equal read_back, so fields neither set
    // nor cleared are kept from the file.
    EXPECT_EQ(read_current_tags(span_of(after)), c.read_back);
    // Verification is given the same edit and reads the file from disk itself.
    auto verified = verify_written(edit_of(dir.file("clip.mp4"), c.set, c.clear));
    ASSERT_TRUE(verified.has_value()) << verified.error().message();
    EXPECT_EQ(verified->path, dir.file("clip.mp4"));
    EXPECT_EQ(verified->mismatches, c.mismatches);
  }
}

// Texts are compared exactly, so a trailing blank or a case change counts, while tags are compared
// joined with ';', so {"a","b"} matches "a;b". Mismatches of text fields come first in their own
// order, then rating and part_of_set, then one per cleared name in the order given, repeats
// included; unknown names and fields that are absent anyway give nothing.
TEST(CompareFields, EveryKindInItsOrderWithItsTexts) {
  const StandardFields set{.title = "T",
                           .subtitle = "same",
                           .rating = 7,
                           .tags = std::vector<std::string>{"a", "b"},
                           .comments = "C",
                           .mood = "M",
                           .part_of_set = DiscPair{1, 2},
                           .initial_key = "Am",
                           .beats_per_minute = 90};
  const StandardFields current{.title = "T ",
                               .subtitle = "same",
                               .rating = 5,
                               .tags = std::vector<std::string>{"a;b"},
                               .year = "2000",
                               .part_of_set = DiscPair{1, 3},
                               .initial_key = "am",
                               .beats_per_minute = 90};
  const std::vector<std::string> clear = {"year", "genre", "bogus", "year", "subtitle"};
  const Mismatches expected = {
      {"title", "T", "T "},
      {"comments", "C", std::nullopt},
      {"mood", "M", std::nullopt},
      {"initial_key", "Am", "am"},
      {"rating", "7", "5"},
      {"part_of_set", "1/2", "1/3"},
      {"clear:year", std::nullopt, "<still present>"},
      {"clear:year", std::nullopt, "<still present>"},
      {"clear:subtitle", std::nullopt, "<still present>"},
  };
  EXPECT_EQ(compare_fields(set, clear, current), expected);
  // beats_per_minute is reported before tags, so the order is not the order in which the fields
  // are declared.
  EXPECT_EQ(compare_fields({.tags = std::vector<std::string>{"x"}, .beats_per_minute = 1}, {}, {}),
            (Mismatches{{"beats_per_minute", "1", std::nullopt}, {"tags", "x", std::nullopt}}));
  // With nothing set and nothing cleared, no field of the file is checked.
  EXPECT_TRUE(compare_fields({}, {}, current).empty());
}

// ---- temporary names ----

TEST(TempNames, PatternFolderAndCounter) {
  // The counter of the process's first temporary name is 0.
  EXPECT_TRUE(kFirstTempName.ends_with("-0.tmp")) << kFirstTempName;

  const std::string pid = std::to_string(::getpid());
  struct Case {
    std::string path;
    std::string prefix;
    std::string starts;  // the name up to the nanoseconds
  };
  // A name is the path, a dot, the prefix, the process id, the nanoseconds, the counter and
  // ".tmp"; an empty path or "/" gives a hidden name in the current folder, and an invalid UTF-8
  // byte becomes U+FFFD.
  const std::vector<Case> cases = {
      {"/videos/a/clip.mp4", "korvel-write", "/videos/a/clip.mp4.korvel-write-" + pid + "-"},
      {"clip.mov", "korvel-normalize", "clip.mov.korvel-normalize-" + pid + "-"},
      {"/clip.m4v", "korvel-write", "/clip.m4v.korvel-write-" + pid + "-"},
      {"/", "korvel-write", "./.korvel-write-" + pid + "-"},
      {"", "korvel-write", "./.korvel-write-" + pid + "-"},
      {"dir/b\xFFx.mp4", "korvel-write", "dir/b\xEF\xBF\xBDx.mp4.korvel-write-" + pid + "-"},
  };
  std::optional<std::uint64_t> last;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string name = temp_path_for(c.path, c.prefix);
    ASSERT_TRUE(name.starts_with(c.starts)) << name;
    std::smatch m;
    const std::string tail = name.substr(c.starts.size());
    ASSERT_TRUE(std::regex_match(tail, m, std::regex(R"((\d+)-(\d+)\.tmp)"))) << name;
    // The nanoseconds field stays below 10^9.
    EXPECT_LT(std::stoull(m[1]), 1000000000ull);
    const std::uint64_t counter = std::stoull(m[2]);
    if (last) {
      // Each call takes the next counter value, one above the last.
      EXPECT_EQ(counter, *last + 1);
    }
    last = counter;
  }
}

// Each rewrite writes to a temporary name of its own: two rewrites whose renames fail both
// remove their temporary file, and the second one's counter is the higher.
TEST(TempNames, EachRewriteTakesANewName) {
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  const Bytes before = movie(titled("Old"));
  write_file(path, before);
  std::vector<std::string> removed;
  {
    // While the fault is in scope the rename step fails with EXDEV, and the error text is the
    // finishing-failure text followed by the system's text for that error.
    InjectedFault fault(platform::FileStep::Rename, "/clip.mp4", EXDEV);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(
          rewrite_tags(edit_of(path, {.title = "New"})).error(),
          AppError::other("Hoàn tất ghi tệp thất bại: " + platform::system_error_text(EXDEV)));
    }
    // The fault also records the paths passed to the remove step: one per rewrite, each being its
    // temporary file.
    removed = fault.paths_at(platform::FileStep::Remove);
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
  ASSERT_EQ(removed.size(), 2u);
  // The third number is the counter.
  const std::regex temp_name(".*/clip\\.mp4\\.korvel-write-\\d+-\\d+-(\\d+)\\.tmp");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(removed[0], first, temp_name)) << removed[0];
  ASSERT_TRUE(std::regex_match(removed[1], second, temp_name)) << removed[1];
  EXPECT_GT(std::stoull(second[1]), std::stoull(first[1]));
}

// ---- failures ----

TEST(RewriteFailures, MissingFilesAndUnreadableOnesHaveTheirTexts) {
  TempDir dir;
  const std::string missing = dir.file("gone.mp4");
  // A missing file has its own text in the rewrite and another in the verification.
  EXPECT_EQ(rewrite_tags(edit_of(missing, {.title = "T"})).error(),
            AppError::other("Tệp không tồn tại: " + missing));
  EXPECT_EQ(verify_written(edit_of(missing, {.title = "T"})).error(),
            AppError::other("Tệp không tồn tại để kiểm tra: " + missing));
  // The limits come after the first look: a missing file is reported first.
  EXPECT_EQ(rewrite_tags(edit_of(missing, {.title = std::string(5000, 'x')})).error(),
            AppError::other("Tệp không tồn tại: " + missing));

  // A folder whose name looks like a clip: reading it fails with EISDIR.
  const std::string folder = dir.file("folder.mp4");
  std::filesystem::create_directory(folder);
  const std::string is_dir = platform::system_error_text(EISDIR);
  EXPECT_EQ(rewrite_tags(edit_of(folder, {.title = "T"})).error(),
            AppError::other("Đọc tệp thất bại: " + is_dir));
  EXPECT_EQ(verify_written(edit_of(folder, {.title = "T"})).error(),
            AppError::other("Đọc lại tệp thất bại: " + is_dir));
  // The system text is the message followed by "(os error N)".
  EXPECT_EQ(is_dir, "Is a directory (os error 21)");
}

// ---- a real clip ----

TEST(RewriteRealClip, TitleEditChangesOnlyUdtaAndTheMoovSize) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  // faststart is off, so moov ends the file as the rewrite requires.
  auto made = make_clip(
      path, {.seconds = 2, .faststart = false, .tags = {{"title", "Old"}, {"artist", "Someone"}}});
  ASSERT_TRUE(made.has_value()) << made.error();
  // The rewrite replaces the file through a temporary one; the end of the test checks that this
  // mode survives.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const Bytes before = read_file(path);
  auto streams_before = ffprobe_streams(path);
  ASSERT_TRUE(streams_before.has_value()) << streams_before.error();

  auto report = rewrite_tags(edit_of(path, {.title = "Tiêu đề mới"}));
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const Bytes after = read_file(path);

  auto old_boxes = find_moov_udta(span_of(before));
  auto new_boxes = find_moov_udta(span_of(after));
  ASSERT_TRUE(old_boxes && new_boxes);
  // moov and udta keep their offsets, so the two files can be compared around udta.
  ASSERT_EQ(new_boxes->moov.offset, old_boxes->moov.offset);
  ASSERT_EQ(new_boxes->udta.offset, old_boxes->udta.offset);
  const std::uint64_t at = old_boxes->udta.offset;
  // Before udta, apart from moov's 32-bit size field; after udta, everything.
  Bytes head_before = before.substr(0, at), head_after = after.substr(0, at);
  // Zeroes moov's size field in both heads so that the only expected difference before udta is
  // masked.
  head_before.replace(old_boxes->moov.offset, 4, 4, '\0');
  head_after.replace(old_boxes->moov.offset, 4, 4, '\0');
  EXPECT_TRUE(head_before == head_after);
  // Everything after udta, from old and new file alike, must be identical.
  EXPECT_TRUE(before.substr(at + old_boxes->udta.size) == after.substr(at + new_boxes->udta.size));
  EXPECT_EQ(new_boxes->moov.size,
            old_boxes->moov.size - old_boxes->udta.size + new_boxes->udta.size);

  const StandardFields tags = read_current_tags(span_of(after));
  EXPECT_EQ(tags.title, "Tiêu đề mới");
  // A tag the edit does not touch survives.
  EXPECT_EQ(tags.contributing_artists, "Someone");
  auto verified = verify_written(edit_of(path, {.title = "Tiêu đề mới"}));
  ASSERT_TRUE(verified.has_value());
  EXPECT_TRUE(verified->mismatches.empty());

  auto streams_after = ffprobe_streams(path);
  ASSERT_TRUE(streams_after.has_value()) << streams_after.error();
  ASSERT_EQ(streams_after->size(), streams_before->size());
  // Each stream keeps its codec and its number of decoded frames, so the media is still read the
  // same way.
  for (std::size_t i = 0; i < streams_after->size(); ++i) {
    EXPECT_EQ((*streams_after)[i].codec_name, (*streams_before)[i].codec_name);
    EXPECT_EQ((*streams_after)[i].decoded_frames, (*streams_before)[i].decoded_frames);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The permission bits of the original file carry over to the file that replaces it.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(temp_files_in(dir.path()).empty());
}

}  // namespace
}  // namespace korvel
