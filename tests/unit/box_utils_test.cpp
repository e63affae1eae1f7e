/*
 * Table-driven tests of the box parsing helpers find_box, for_each_child_box, find_moov_udta and
 * walk_boxes. Each case builds a byte range from the box helpers and checks where a search lands
 * or where a walk stops, traced by the case name. Together the cases pin down how each header form
 * is treated: a 32-bit size, size 0, size 1 with a 64-bit size, a size below 8 and a size past the
 * range. The last test checks that a source's failed or short reads become errors.
 */
#include "pipeline/box_utils.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "io_error.hpp"
#include "platform/os_error.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

using namespace korvel::test;

// The largest 64-bit size, for cases where a size would overflow a position.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Where a search found a box: offset, size, header size.
struct Found {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t header_size = 8;
  bool operator==(const Found&) const = default;
};
// Keeps only offset, size and header size so a result compares with the expected value; the type
// is checked separately.
std::optional<Found> found_of(const std::optional<Box>& box) {
  if (!box) return std::nullopt;
  return Found{box->offset, box->size, box->header_size};
}

TEST(FindBox, FollowsTheHeaderRules) {
  struct Case {
    const char* name;
    Bytes range;
    FourCC type;
    std::optional<Found> expected;
  };
  // Worked sizes: free with "xy" is 10 bytes, so a moov after it starts at 10. A size-0 moov after
  // an empty free spans 8 + 6 = 14. box64 with "abc" is 16 + 3 = 19. A box of the wanted type is
  // handed back with its size as read, even below 8 or past the range, while the same size on any
  // other type ends the search.
  const std::vector<Case> cases = {
      {"empty range", "", "moov", std::nullopt},
      {"fewer than 8 bytes", u32(8) + "moo", "moov", std::nullopt},
      {"first box", box("moov", "abcd"), "moov", Found{0, 12, 8}},
      {"after another box", box("free", "xy") + box("moov", ""), "moov", Found{10, 8, 8}},
      {"first of two wins", box("moov", "a") + box("moov", "bb"), "moov", Found{0, 9, 8}},
      {"0xA9 code", box("free", "") + box(a9("nam"), "t"), FourCC::of(a9("nam")), Found{8, 9, 8}},
      {"size 0 runs to the end of the range", box("free", "") + raw_box(0, "moov", "abcdef"),
       "moov", Found{8, 14, 8}},
      {"size 0 on another type takes the rest", raw_box(0, "free", "ab") + box("moov", ""), "moov",
       std::nullopt},
      {"size 1: 64-bit size after the type", box64("moov", "abc"), "moov", Found{0, 19, 16}},
      {"size 1 stepped over", box64("free", "abcd") + box("moov", ""), "moov", Found{20, 8, 8}},
      {"size 1 without room for the 64-bit size", u32(1) + "moov" + "1234567", "moov",
       std::nullopt},
      {"64-bit size near 2^64 handed back as read", u32(1) + "moov" + u64(kMax64), "moov",
       Found{0, kMax64, 16}},
      {"64-bit size that overflows the position",
       u32(1) + "free" + u64(kMax64 - 7) + box("moov", ""), "moov", std::nullopt},
      {"size below 8 ends the search", raw_box(7, "free", "") + box("moov", ""), "moov",
       std::nullopt},
      {"size below 8 on the wanted type handed back", raw_box(5, "moov", "abcd"), "moov",
       Found{0, 5, 8}},
      {"size past the end ends the search", raw_box(100, "free", "") + box("moov", ""), "moov",
       std::nullopt},
      {"size past the end on the wanted type handed back", raw_box(100, "moov", ""), "moov",
       Found{0, 100, 8}},
      {"truncated header after a box", box("free", "") + u32(8) + "mo", "moov", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The search always runs over the whole case range.
    const auto box = find_box(span_of(c.range), c.type);
    EXPECT_EQ(found_of(box), c.expected);
    if (box) {
      EXPECT_EQ(box->type, c.type);
    }
  }
}

// The returned offset is where the walk stopped, that is, the end of the last box stepped over.
// With an 8-byte aaaa and a 9-byte bbbb that is 17. Here size 0 and size 1 both count as below 8,
// unlike in find_box.
TEST(ForEachChildBox, StopsAtTheFirstBoxItCannotStepOver) {
  struct Case {
    const char* name;
    Bytes range;
    std::vector<std::uint64_t> visited;
    std::uint64_t stop;
  };
  const Bytes two = box("aaaa", "") + box("bbbb", "x");
  const std::vector<Case> cases = {
      {"every box", two, {0, 8}, 17},
      {"empty range", "", {}, 0},
      {"trailing bytes shorter than a header", two + u32(8), {0, 8}, 17},
      {"size field 0 is a size below 8", two + raw_box(0, "cccc", "abcd"), {0, 8}, 17},
      {"size field 1 is a size below 8", two + box64("cccc", ""), {0, 8}, 17},
      {"box past the range", two + raw_box(9, "cccc", ""), {0, 8}, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> visited;
    const auto stop = for_each_child_box(span_of(c.range), [&](const Box& box) {
      visited.push_back(box.offset);
      return true;
    });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(stop, c.stop);
  }

  // A visitor that stops the walk gets the offset of the box it stopped at.
  const auto stop =
      for_each_child_box(span_of(two), [](const Box& h) { return h.type != FourCC("bbbb"); });
  // The visitor refuses bbbb, which starts at 8 right after the 8-byte aaaa.
  EXPECT_EQ(stop, 8u);
}

// Worked first case: ftyp is 12 bytes, so moov sits at 12 with size 8 + 20 (mvhd) + 11 (udta) =
// 39. udta starts at 12 + 8 + 20 = 40. In the 64-bit moov case, the 16-byte header puts udta at 28
// and makes moov 16 + 10 = 26.
TEST(FindMoovUdta, LocatesMoovAndItsUdta) {
  const Bytes ftyp = box("ftyp", "isom");                  // 12 bytes
  const Bytes mvhd = full_box("mvhd", 0, Bytes(8, '\0'));  // 20 bytes
  struct Case {
    const char* name;
    Bytes file;
    // moov's offset, size and header size, then udta's.
    std::array<std::uint64_t, 6> expected;
  };
  const std::vector<Case> cases = {
      {"32-bit sizes",
       ftyp + box("moov", {mvhd, box("udta", "abc")}) + box("free", ""),
       {12, 39, 8, 40, 11, 8}},
      {"first moov, and the first udta in it",
       ftyp + box("udta", "") + box("moov", {box("udta", "a"), box("udta", "bb")}) +
           box("moov", {box("udta", "ccc")}),
       {20, 27, 8, 28, 9, 8}},
      {"moov size field 0 runs to the end of the file",
       ftyp + raw_box(0, "moov", mvhd + box("udta", "ab")),
       {12, 38, 8, 40, 10, 8}},
      {"moov with a 64-bit size: udta searched from 16 bytes after its start",
       ftyp + box64("moov", box("udta", "ab")),
       {12, 26, 16, 28, 10, 8}},
      {"udta size field 0 runs to the end of moov",
       ftyp + box("moov", {mvhd, raw_box(0, "udta", "abcd")}) + box("free", "xyz"),
       {12, 40, 8, 40, 12, 8}},
      {"udta with a 64-bit size",
       ftyp + box("moov", {box64("udta", "ab")}),
       {12, 26, 8, 20, 18, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find_moov_udta(span_of(c.file));
    ASSERT_TRUE(found.has_value()) << found.error();
    // Flattened into one array so a mismatch prints every field at once.
    const std::array<std::uint64_t, 6> layout = {found->moov.offset,      found->moov.size,
                                                 found->moov.header_size, found->udta.offset,
                                                 found->udta.size,        found->udta.header_size};
    EXPECT_EQ(layout, c.expected);
    EXPECT_EQ(found->moov.type, FourCC("moov"));
    EXPECT_EQ(found->udta.type, FourCC("udta"));
  }
}

// Each failure has its own box_texts message, telling a missing moov or udta from one whose size
// is too small or too large. Only the top level is searched for moov, and a box below 8 before
// moov hides it.
TEST(FindMoovUdta, ReportsFilesWithoutUsableBoxes) {
  const Bytes ftyp = box("ftyp", "isom");
  const Bytes mdat = box("mdat", Bytes(64, 'x'));
  struct Case {
    const char* name;
    Bytes file;
    std::string_view error;
  };
  const std::vector<Case> cases = {
      {"empty file", "", box_texts::kNoMoov},
      {"no moov", ftyp + mdat, box_texts::kNoMoov},
      {"moov only below the top level", box("free", box("moov", box("udta", ""))),
       box_texts::kNoMoov},
      {"moov behind a box of size below 8", raw_box(4, "free", "") + box("moov", ""),
       box_texts::kNoMoov},
      {"moov past the end of the file", ftyp + raw_box(100, "moov", box("udta", "")),
       box_texts::kMoovPastFile},
      {"moov with a 64-bit size near 2^64", ftyp + u32(1) + "moov" + u64(kMax64) + box("udta", ""),
       box_texts::kMoovPastFile},
      {"moov without udta", ftyp + box("moov", box("trak", "")), box_texts::kNoUdta},
      {"udta behind a moov child of size below 8",
       box("moov", raw_box(3, "trak", "") + box("udta", "")), box_texts::kNoUdta},
      {"moov smaller than its header", raw_box(4, "moov", "") + mdat, box_texts::kMoovBelowHeader},
      {"moov with a 64-bit size smaller than its header", u32(1) + "moov" + u64(12) + mdat,
       box_texts::kMoovBelowHeader},
      {"udta smaller than its header", box("moov", raw_box(5, "udta", "abc")),
       box_texts::kUdtaBelowHeader},
      {"udta with a 64-bit size smaller than its header",
       box("moov", u32(1) + "udta" + u64(12) + "abcd"), box_texts::kUdtaBelowHeader},
      {"udta past the end of moov", box("moov", raw_box(50, "udta", "")) + mdat,
       box_texts::kUdtaPastMoov},
      {"udta past the end of the file", box("moov", raw_box(50, "udta", "")),
       box_texts::kUdtaPastMoov},
      {"udta with a 64-bit size near 2^64", box("moov", u32(1) + "udta" + u64(kMax64)),
       box_texts::kUdtaPastMoov},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = find_moov_udta(span_of(c.file));
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), c.error);
  }
}

// Each rule of a walk, shown by a range where only that rule decides what is visited and where
// the walk ends.
TEST(WalkBoxes, EachRuleDecidesItsOwnCase) {
  using Why = WalkEnd::Why;
  // Every rule set keeps the others' defaults except for one field, so each case is decided by
  // that field alone.
  constexpr WalkRules kCompact = kTagWalk;
  constexpr WalkRules kLarge{SizeRule::kLarge, Smallest::kEight, AtEdge::kStop, AtEdge::kStop};
  constexpr WalkRules kExtended{SizeRule::kExtended, Smallest::kEight, AtEdge::kStop,
                                AtEdge::kStop};
  constexpr WalkRules kHeaderLeast{SizeRule::kLarge, Smallest::kHeader, AtEdge::kStop,
                                   AtEdge::kStop};
  constexpr WalkRules kVisitSmall{SizeRule::kCompact, Smallest::kEight, AtEdge::kVisitThenStop,
                                  AtEdge::kStop};
  constexpr WalkRules kVisitPast{SizeRule::kCompact, Smallest::kEight, AtEdge::kStop,
                                 AtEdge::kVisitThenStop};
  const Bytes a = box("aaaa", "");  // 8 bytes
  struct Case {
    const char* name;
    Bytes range;
    WalkRules rules;
    std::vector<std::uint64_t> visited;  // offsets, then the sizes as visited
    std::vector<std::uint64_t> sizes;
    std::uint64_t at;
    Why why;
  };
  // Worked numbers: box64 with "xy" is 16 + 2 = 18, so the next box starts at 18 and the walk ends
  // at 26. A 64-bit box of 12 passes the least size 8, is visited, and then no header is left at
  // 12. Against a least size of its 16-byte header it stops at 0 without being visited. A box
  // visited and then stopped at leaves at on its own offset, 8.
  const std::vector<Case> cases = {
      {"every box, to the end", a + a, kCompact, {0, 8}, {8, 8}, 16, Why::kEnd},
      {"a tail too short for a header", a + "abc", kCompact, {0}, {8}, 8, Why::kShortHeader},
      {"compact: size field 1 is a small box",
       a + box64("bbbb", ""),
       kCompact,
       {0},
       {8},
       8,
       Why::kSmallBox},
      {"large: size field 1 is a 64-bit size",
       box64("bbbb", "xy") + a,
       kLarge,
       {0, 18},
       {18, 8},
       26,
       Why::kEnd},
      {"large: a 64-bit size cut off by the range",
       a + u32(1) + "bbbb" + "1234",
       kLarge,
       {0},
       {8},
       8,
       Why::kShortHeader},
      {"large: size field 0 is a small box",
       a + raw_box(0, "bbbb", "xy"),
       kLarge,
       {0},
       {8},
       8,
       Why::kSmallBox},
      {"extended: size field 0 runs to the end",
       a + raw_box(0, "bbbb", "xy"),
       kExtended,
       {0, 8},
       {8, 10},
       18,
       Why::kEnd},
      {"least size 8: a 64-bit box of 12 is stepped over",
       u32(1) + "bbbb" + u64(12),
       kLarge,
       {0},
       {12},
       12,
       Why::kShortHeader},
      {"least size its header: a 64-bit box of 12 ends the walk",
       u32(1) + "bbbb" + u64(12),
       kHeaderLeast,
       {},
       {},
       0,
       Why::kSmallBox},
      {"a small box: stop before it",
       a + raw_box(5, "bbbb", "x"),
       kCompact,
       {0},
       {8},
       8,
       Why::kSmallBox},
      {"a small box: visited, then stop",
       a + raw_box(5, "bbbb", "x") + a,
       kVisitSmall,
       {0, 8},
       {8, 5},
       8,
       Why::kSmallBox},
      {"a box past the range: stop before it",
       a + raw_box(50, "bbbb", ""),
       kCompact,
       {0},
       {8},
       8,
       Why::kPastRange},
      {"a box past the range: visited, then stop",
       a + raw_box(50, "bbbb", ""),
       kVisitPast,
       {0, 8},
       {8, 50},
       8,
       Why::kPastRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> visited, sizes;
    // The visitor always continues, so only the rules decide where each walk ends.
    const WalkEnd end = walk_boxes(span_of(c.range), c.rules, [&](const Box& box) {
      visited.push_back(box.offset);
      sizes.push_back(box.size);
      return true;
    });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(end.at, c.at);
    EXPECT_EQ(end.why, c.why);
  }
}

// A source that answers fewer bytes than asked inside the range, or fails, ends the walk with
// an error of kind "io" rather than a quiet end that would pass for a short file.
TEST(WalkBoxes, ReadFailuresOfASourceAreErrors) {
  const Bytes bytes = box("aaaa", "") + box("bbbb", "");
  // Reads through MemorySource below fail_at, then answers either 3 bytes or EIO. With fail_at 8,
  // the first box reads fine and the read of the second header fails.
  struct Failing {
    ByteSpan bytes;
    std::uint64_t fail_at;
    bool short_read;
    Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
      if (offset < fail_at) return MemorySource{bytes}.read_at(offset, out);
      if (short_read) return std::size_t{3};
      return std::unexpected(io_error(EIO));
    }
  };
  for (bool short_read : {true, false}) {
    SCOPED_TRACE(short_read ? "short read" : "failed read");
    std::vector<std::uint64_t> visited;
    Failing source{span_of(bytes), 8, short_read};
    // The walk covers 32 bytes, but the read of the second header at 8 fails before the range end
    // matters.
    auto walked = walk_boxes(source, 0, 32, kSearch, [&](const Box& box) {
      visited.push_back(box.offset);
      return true;
    });
    ASSERT_FALSE(walked.has_value());
    EXPECT_EQ(walked.error().kind(), AppError::Kind::Io);
    // Only the box read before fail_at is visited.
    EXPECT_EQ(visited, std::vector<std::uint64_t>{0});
  }
}

}  // namespace
}  // namespace korvel
