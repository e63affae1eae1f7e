/*
 * Tests inspect_file, which walks the top-level boxes of an MP4-style file and records each box's
 * type, offset and size. It also reports whether the last moov lies after the first mdat, whether
 * that moov holds udta/meta/ilst, and how many bytes free and skip boxes pad, with needs_normalize
 * true unless both layout facts hold. The helpers build box bytes with the test support functions,
 * write them to a fresh temporary file and inspect it. find_child_box and box_type_text are called
 * directly, and failures come back as AppError values rather than records.
 */
#include "commands/inspect_layout.hpp"
#include "io_error.hpp"
#include "platform/os_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

using test::box;
using test::box64;
using test::Bytes;
using test::concat;
using test::full_box;
using test::hdlr;
using test::mdir_meta;
using test::raw_box;
using test::u32;
using test::u64;

// Largest 64-bit value, used both as a forged box size and as an offset no file can reach.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Used as the first box in most cases, so the boxes after it start at offset 20.
Bytes ftyp() {
  return box("ftyp", "isom" + u32(0x200) + "isom");
}  // 20 bytes
Bytes mdat() {
  // 24 bytes in all: an 8-byte header and 16 payload bytes.
  return box("mdat", Bytes(16, 'x'));
}
// A udta holding an empty mdir meta, the nesting that makes has_udta_meta_ilst true.
Bytes tags() {
  return box("udta", {mdir_meta({})});
}
Bytes moov(std::initializer_list<Bytes> children) {
  return box("moov", children);
}
Bytes tagged_moov() {
  // mvhd comes before udta so the child search has to step over a sibling to find it.
  return moov({full_box("mvhd", 0, Bytes(96, '\0')), tags()});
}

// On failure this records a test failure with the error's message and returns a default record, so
// the caller's checks still run.
InspectRecord inspect_bytes(const Bytes& bytes) {
  test::TempDir dir;
  const std::string path = dir.file("layout.mp4");
  test::write_file(path, bytes);
  auto record = inspect_file(path);
  EXPECT_TRUE(record.has_value()) << (record ? "" : record.error().message());
  return record.value_or(InspectRecord{});
}

// Lets a braced list of boxes become a vector for comparison with top_level_boxes.
std::vector<TopLevelBox> boxes(std::initializer_list<TopLevelBox> list) {
  return list;
}

TEST(InspectLayout, VerdictFollowsBoxOrderAndTagBoxes) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool moov_at_end;
    bool has_udta_meta_ilst;
  };
  // moov_at_end compares the last moov with the first mdat and is false when either is absent; the
  // ilst search only looks inside that last moov.
  const Case cases[] = {
      {"moov after mdat, tagged", concat({ftyp(), mdat(), tagged_moov()}), true, true},
      {"moov first, tagged", concat({ftyp(), tagged_moov(), mdat()}), false, true},
      {"no udta", concat({ftyp(), mdat(), moov({full_box("mvhd", 0, "")})}), true, false},
      {"udta without meta", concat({mdat(), moov({box("udta", {box("cprt", "x")})})}), true, false},
      {"meta without ilst",
       concat({mdat(), moov({box("udta", {full_box("meta", 0, hdlr("mdir"))})})}), true, false},
      // Without its version word the search for ilst starts four bytes into ilst's header.
      {"meta without version word",
       concat({mdat(), moov({box("udta", {box("meta", {box("ilst", "")})})})}), true, false},
      {"no moov", concat({ftyp(), mdat()}), false, false},
      {"no mdat", concat({ftyp(), tagged_moov()}), false, true},
      {"last moov counts (untagged)", concat({mdat(), tagged_moov(), moov({})}), true, false},
      {"last moov counts (tagged)", concat({moov({}), mdat(), tagged_moov()}), true, true},
      {"first mdat counts", concat({mdat(), tagged_moov(), mdat()}), true, true},
      {"udta child of size 0 fills the udta",
       concat({mdat(), moov({box("udta", {raw_box(0, "meta", u32(0) + box("ilst", ""))})})}), true,
       true},
      {"size-0 child hides the ones after it",
       concat({mdat(), moov({box("udta", {raw_box(0, "free", ""), mdir_meta({})})})}), true, false},
      {"child size below 8 ends the search",
       concat({mdat(), moov({raw_box(4, "xxxx", ""), tags()})}), true, false},
      {"64-bit moov searched from byte 16", concat({mdat(), box64("moov", tags())}), true, true},
      {"64-bit udta and meta",
       concat({mdat(), moov({box64("udta", box64("meta", u32(0) + box("ilst", "")))})}), true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InspectRecord r = inspect_bytes(c.bytes);
    EXPECT_EQ(r.moov_at_end, c.moov_at_end);
    EXPECT_EQ(r.has_udta_meta_ilst, c.has_udta_meta_ilst);
    // needs_normalize is false only when moov is at the end and tagged at once.
    EXPECT_EQ(r.needs_normalize, !(c.moov_at_end && c.has_udta_meta_ilst));
    EXPECT_EQ(r.error, std::nullopt);
  }
}

TEST(InspectLayout, TopLevelWalkRecordsAndStops) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<TopLevelBox> expected;
  };
  // A size of 0 runs the box to the end of the file: 20 + 8 + 100 = 128 bytes, so mdat at 20 gets
  // size 108. A size below 8, or a 64-bit size below 16, stops the walk before that box. A header
  // that does not fit, a cut-short 64-bit size or trailing bytes end it with no record. A box
  // reaching past the end of the file is recorded and ends the walk.
  const Case cases[] = {
      {"empty file", "", {}},
      {"shorter than a header", "abcde", {}},
      {"size 0 runs to the end", concat({ftyp(), raw_box(0, "mdat", Bytes(100, 'x'))}),
       boxes({{"ftyp", 0, 20}, {"mdat", 20, 108}})},
      {"size field 4 ends the walk before it", concat({ftyp(), raw_box(4, "free", ""), mdat()}),
       boxes({{"ftyp", 0, 20}})},
      {"64-bit size 12 ends the walk before it",
       concat({ftyp(), u32(1) + "mdat" + u64(12), mdat()}), boxes({{"ftyp", 0, 20}})},
      {"64-bit size cut short", concat({ftyp(), u32(1) + "mdat" + "abc"}),
       boxes({{"ftyp", 0, 20}})},
      {"trailing bytes ignored", concat({ftyp(), "abcde"}), boxes({{"ftyp", 0, 20}})},
      {"box past the end recorded last", concat({ftyp(), raw_box(1000, "mdat", "xx"), mdat()}),
       boxes({{"ftyp", 0, 20}, {"mdat", 20, 1000}})},
      {"box past 2^64 - 1 recorded last", concat({ftyp(), u32(1) + "mdat" + u64(kMax), ftyp()}),
       boxes({{"ftyp", 0, 20}, {"mdat", 20, kMax}})},
      {"64-bit size", concat({box64("mdat", "abcd"), ftyp()}),
       boxes({{"mdat", 0, 20}, {"ftyp", 20, 20}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InspectRecord r = inspect_bytes(c.bytes);
    // file_size is the full byte count even when no box is recorded.
    EXPECT_EQ(r.file_size, c.bytes.size());
    EXPECT_EQ(r.top_level_boxes, c.expected);
  }

  const InspectRecord empty = inspect_bytes("");
  EXPECT_FALSE(empty.moov_at_end);
  EXPECT_FALSE(empty.has_udta_meta_ilst);
  EXPECT_EQ(empty.free_padding_bytes, 0u);
  // With no moov and no mdat the empty file is judged as needing a remux, with no error.
  EXPECT_TRUE(empty.needs_normalize);
}

TEST(InspectLayout, FreeAndSkipPadding) {
  const InspectRecord r =
      inspect_bytes(concat({ftyp(), box("free", Bytes(8, '\0')), box("skip", ""),
                            box64("free", Bytes(8, '\0')), box("free", "x")}));
  // Each padding box counts its size minus 8, whatever its header size. The 16-byte free counts 8,
  // the empty skip 0, the 64-bit free of 24 bytes 16 and the 9-byte free 1, giving 25.
  EXPECT_EQ(r.free_padding_bytes, 8u + 0u + 16u + 1u);
}

// box_type_text maps each invalid or cut-short sequence, each valid non-ASCII character, and NUL
// or DEL to one '?', keeping printable ASCII including space.
TEST(InspectLayout, TypeText) {
  struct Case {
    Bytes type;
    const char* text;
  };
  const Case cases[] = {
      {"moov", "moov"},
      {"\xA9nam", "?nam"},  // a lone A9 is one invalid sequence
      {"\xC2\xA9"
       "ab",
       "?ab"},                    // one valid character outside ASCII
      {"\xF0\x9F\x98\x80", "?"},  // one four-byte character
      {"\xE2\x82"
       "ab",
       "?ab"},  // a cut-short sequence is one replacement
      {Bytes(4, '\0'), "????"},
      {"a b\x7F", "a b?"},
  };
  for (const auto& c : cases) EXPECT_EQ(box_type_text(c.type), c.text) << c.text;

  // The same conversion applies to the box_type of top-level records, and an 8-byte box with odd
  // type bytes still advances the walk.
  const InspectRecord r = inspect_bytes(concat({raw_box(8,
                                                        "\xC2\xA9"
                                                        "ab",
                                                        ""),
                                                mdat()}));
  EXPECT_EQ(r.top_level_boxes, boxes({{"?ab", 0, 8}, {"mdat", 8, 24}}));
}

// to_json keeps a fixed key order and dump gives compact output. file_size 28 is the 20-byte ftyp
// plus the 8-byte empty free, which pads 0 bytes.
TEST(InspectLayout, JsonKeysInOrderAndCompact) {
  test::TempDir dir;
  const std::string path = dir.file("a.mp4");
  test::write_file(path, concat({ftyp(), box("free", "")}));
  auto r = inspect_file(path);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->to_json().dump(),
            "{\"path\":\"" + path +
                "\",\"file_size\":28,\"top_level_boxes\":[{\"box_type\":\"ftyp\",\"offset\":0,"
                "\"size\":20},{\"box_type\":\"free\",\"offset\":20,\"size\":8}],"
                "\"moov_at_end\":false,\"has_udta_meta_ilst\":false,\"free_padding_bytes\":0,"
                "\"needs_normalize\":true,\"error\":null}");

  // The invalid path byte becomes U+FFFD in the JSON, and an error-only record has zeroed fields
  // and needs_normalize false.
  const auto err = InspectRecord::error_only("x\xFF.mp4", io_error(2)).to_json();
  EXPECT_EQ(err.dump(),
            "{\"path\":\"x\xEF\xBF\xBD.mp4\",\"file_size\":0,\"top_level_boxes\":[],"
            "\"moov_at_end\":false,\"has_udta_meta_ilst\":false,\"free_padding_bytes\":0,"
            "\"needs_normalize\":false,\"error\":\"Lỗi đọc file: No such file or directory (os "
            "error 2)\"}");
}

// Both a missing path and a directory fail with kind Io, the message wrapping the system text and
// its error number.
TEST(InspectLayout, FailuresAreIoErrors) {
  test::TempDir dir;
  auto missing = inspect_file(dir.file("missing.mp4"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(missing.error().message(), "Lỗi đọc file: No such file or directory (os error 2)");

  auto folder = inspect_file(dir.path());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(), "Lỗi đọc file: Is a directory (os error 21)");
}

// Up to kMaxTopLevelBoxes boxes are listed; one more and the file is refused with its reason,
// whatever comes after it.
TEST(InspectLayout, BoxesPastTheLimitRefuseTheFile) {
  // An 8-byte free box with no payload, so n of them make a file of 8 * n bytes.
  const Bytes tiny = box("free", "");
  auto tiny_boxes = [&](std::size_t n) {
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += tiny;
    return bytes;
  };
  // Exactly the limit is accepted, the last box sitting at offset 8 * (limit - 1).
  const InspectRecord full = inspect_bytes(tiny_boxes(kMaxTopLevelBoxes));
  EXPECT_EQ(full.top_level_boxes.size(), kMaxTopLevelBoxes);
  EXPECT_EQ(full.top_level_boxes.back(), (TopLevelBox{"free", 8 * (kMaxTopLevelBoxes - 1), 8}));

  test::TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // One box beyond the limit refuses the file with kind Other, even when a tagged movie follows
  // that would otherwise pass.
  const Case cases[] = {
      {"one more", tiny_boxes(kMaxTopLevelBoxes + 1)},
      {"one more, then a tagged movie",
       concat({tiny_boxes(kMaxTopLevelBoxes), mdat(), tagged_moov()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir.file("many.mp4"), c.bytes);
    auto r = inspect_file(dir.file("many.mp4"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), AppError::Kind::Other);
    EXPECT_EQ(r.error().message(), too_many_boxes_text());
    EXPECT_EQ(r.error().message(),
              "Tệp có hơn 100000 hộp cấp cao nhất, quá nhiều để kiểm tra bố cục");
  }
}

// Only headers are read: a sparse file of 5 GiB inspects like a small one, with 64-bit offsets.
TEST(InspectLayout, LargeFileWithMoovPast4GiB) {
  test::TempDir dir;
  const std::string path = dir.file("large.mp4");
  // 5 GiB, so moov starts past the 32-bit offset range.
  constexpr std::uint64_t kMdatSize = (5ull << 30);
  const Bytes head = concat({ftyp(), u32(1) + "mdat" + u64(kMdatSize)});
  const Bytes tail = tagged_moov();
  {
    // Writing only the head at 0 and the tail at 20 + kMdatSize leaves a hole, so the file stays
    // small on disk.
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(20 + kMdatSize)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto r = inspect_file(path);
  ASSERT_TRUE(r.has_value());
  // file_size counts the hole: 20 for ftyp, kMdatSize for mdat, then the moov.
  EXPECT_EQ(r->file_size, 20 + kMdatSize + tail.size());
  EXPECT_EQ(
      r->top_level_boxes,
      boxes({{"ftyp", 0, 20}, {"mdat", 20, kMdatSize}, {"moov", 20 + kMdatSize, tail.size()}}));
  EXPECT_TRUE(r->moov_at_end);
  EXPECT_TRUE(r->has_udta_meta_ilst);
  // mdat's 64-bit size field makes its recorded size exactly kMdatSize, with moov right after it
  // and tagged.
  EXPECT_FALSE(r->needs_normalize);
}

// Forged 64-bit sizes whose ends pass 2^64 - 1: the ends stop at the last offset and the
// inspection goes on.
TEST(InspectLayout, ForgedSizesDoNotOverflow) {
  // moov, udta and meta each claim a size of 2^64 - 1. Their ends are cut at the largest offset,
  // so the nested search still reaches meta's version word and ilst.
  const Bytes forged_moov = u32(1) + "moov" + u64(kMax) + u32(1) + "udta" + u64(kMax) + u32(1) +
                            "meta" + u64(kMax) + u32(0) + box("ilst", "");
  const InspectRecord r = inspect_bytes(concat({mdat(), forged_moov}));
  EXPECT_TRUE(r.moov_at_end);
  EXPECT_TRUE(r.has_udta_meta_ilst);

  const InspectRecord padded =
      inspect_bytes(concat({box("free", Bytes(100, '\0')), u32(1) + "free" + u64(kMax)}));
  // 100 from the first free plus 2^64 - 1 - 8 from the forged one would wrap, so the total stops
  // at 2^64 - 1.
  EXPECT_EQ(padded.free_padding_bytes, kMax);
}

// find_child_box scans sibling headers from start to end and returns the first box of the wanted
// type with its offset, size and header size. A 64-bit size field gives a 16-byte header.
TEST(FindChildBox, HeaderRulesOfTheSearch) {
  test::TempDir dir;
  const std::string path = dir.file("children.bin");
  // 0: a 12-byte box, 12: "\xA9nam", 20: a 64-bit "udta" of 12 (accepted: only a size below 8
  // stops the search), 36: a 7-byte "meta".
  const Bytes bytes = concat({raw_box(12, "abcd", "1234"), raw_box(8, "\xA9nam", ""),
                              u32(1) + "udta" + u64(12), raw_box(7, "meta", "")});
  test::write_file(path, bytes);
  auto file = platform::File::open_read(path);
  ASSERT_TRUE(file.has_value());
  const std::uint64_t end = bytes.size();

  // The search steps over the 12-byte box and the 8-byte one before it reaches udta at 20.
  auto udta = find_child_box(*file, 0, end, "udta");
  ASSERT_TRUE(udta.has_value());
  EXPECT_EQ(udta->offset, 20u);
  EXPECT_EQ(udta->size, 12u);
  EXPECT_EQ(udta->header_size, 16u);

  auto nam = find_child_box(*file, 0, end, "\xA9nam");
  ASSERT_TRUE(nam.has_value());
  EXPECT_EQ(nam->offset, 12u);
  EXPECT_EQ(nam->header_size, 8u);

  EXPECT_FALSE(find_child_box(*file, 36, end, "meta"));         // size below 8
  EXPECT_FALSE(find_child_box(*file, 0, 20, "ilst"));           // not there
  EXPECT_FALSE(find_child_box(*file, 0, 7, "abcd"));            // fewer than 8 bytes in range
  EXPECT_FALSE(find_child_box(*file, 12, 10, "udta"));          // range ends before it starts
  EXPECT_FALSE(find_child_box(*file, end, end + 100, "abcd"));  // range past the file
  EXPECT_FALSE(find_child_box(*file, kMax - 8, kMax, "abcd"));  // unreadable offset
}

}  // namespace
}  // namespace korvel
