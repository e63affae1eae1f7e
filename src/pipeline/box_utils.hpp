#pragma once
// Locating boxes: the header rules of ISO/IEC 14496-12 boxes, the one walker every walk over
// boxes goes through, and the searches built on it. The walker works on a byte source (bytes in
// memory, a file read with positioned reads, a buffered reader), so the in-memory and the
// on-disk walks share one implementation and read nothing of a box but its header.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "error.hpp"
#include "io_error.hpp"
#include "pipeline/be.hpp"

namespace korvel {

using ByteSpan = std::span<const std::uint8_t>;

// A four-character code, compared as four raw bytes ("\xA9nam" is the bytes A9 6E 61 6D).
struct FourCC {
  std::array<std::uint8_t, 4> bytes{};

  constexpr FourCC() = default;
  constexpr FourCC(const char (&code)[5])  // from a literal: FourCC t = "moov";
      : bytes{static_cast<std::uint8_t>(code[0]), static_cast<std::uint8_t>(code[1]),
              static_cast<std::uint8_t>(code[2]), static_cast<std::uint8_t>(code[3])} {}
  // The first four bytes of code, which must have four.
  static constexpr FourCC of(std::string_view code) {
    FourCC f;
    for (std::size_t i = 0; i < 4; ++i) f.bytes[i] = static_cast<std::uint8_t>(code[i]);
    return f;
  }
  static FourCC at(const std::uint8_t* p) {
    FourCC f;
    std::memcpy(f.bytes.data(), p, 4);
    return f;
  }
  // The four bytes as one big-endian number (for a switch over types).
  constexpr std::uint32_t value() const {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  auto operator<=>(const FourCC&) const = default;
};

// The first box size that a 32-bit size field cannot hold.
inline constexpr std::uint64_t kMaxBox32 = std::uint64_t{1} << 32;

// One box as a walk or a search found it.
struct Box {
  FourCC type;
  std::uint64_t offset = 0;       // where its header starts, in the offsets of the walk
  std::uint64_t size = 0;         // the whole box, header included, as read (see WalkRules)
  std::uint32_t header_size = 8;  // 16 when the size came from the 64-bit field
  bool size_to_end = false;       // the size field was 0 and the size is the rest of the range

  std::uint64_t payload_offset() const { return offset + header_size; }
  // Only for a box that holds its own header (size >= header_size).
  std::uint64_t payload_size() const { return size - header_size; }
  bool operator==(const Box&) const = default;
};

// ---- The walker ----------------------------------------------------------------------------
//
// Every walk over boxes in this program steps through one range the same way: read a header at
// the position, check it against the range, hand it to the walk's visitor, step on by its size.
// The walks differ on purpose, and only in these rules:
//
// - sizes: how the size field is read.
//     kCompact   the 32-bit field alone; 0 and 1 are just sizes below 8 (the tag walks over udta,
//                meta, ilst and items, the udta rebuild).
//     kLarge     1 means a 64-bit size after the type; 0 is a size of 0, below any header (the
//                Xtra search, the movie-header reader, the children of moov in the track summary
//                and the relayout, where a box cannot run "to the end").
//     kExtended  as kLarge, and 0 means the box runs to the end of the range (find_box, the
//                top-level walks, the layout inspection's searches).
// - smallest: the least size a box may have: 8 whatever its header (kEight), or its own header's
//   length, 8 or 16 (kHeader).
// - small_box: a box below the least size either ends the walk before it (kStop) or is handed to
//   the visitor and then ends the walk (kVisitThenStop: a search that answers the wanted box as
//   it was read, whatever its size).
// - past_range: the same choice for a box that runs past the end of the range.
// - largesize_in_range: whether the 64-bit size must lie inside the range (true) or may be read
//   from the source beyond it (false: the layout inspection's child search reads it wherever the
//   file holds it).
//
// A header whose 8 bytes (16 with a 64-bit size) do not fit the range ends every walk. A failed
// read ends a walk over a byte source with that read's error; callers that walk quietly drop it.
//
// The walks, with sizes / smallest / small_box / past_range:
//   find_box, find_box_in, locate_moov_udta   kExtended / kEight / kVisitThenStop / kVisitThenStop
//   the tag walks (for_each_child_box)        kCompact / kEight / kStop / kStop
//   udta's children, for the tag meta         kCompact / kEight / kVisitThenStop / kVisitThenStop
//   udta's children, for the last Xtra        kLarge / kEight / kStop / kStop
//   inside moov, every child stepped over     kLarge / kHeader / kStop / kStop (kContainerWalk:
//                                             relayout, track summary of moov, movie header)
//   below a trak (track summary)              kExtended / kHeader / kStop / kStop
//   top level for the relayout                kExtended / kHeader / kStop / kStop, and any end
//                                             but the file's end refuses the file
//   top level of the layout inspection        kExtended / kHeader / kStop / kVisitThenStop
//   the inspection's child search             kExtended / kEight / kStop / kVisitThenStop, and
//                                             its 64-bit size read beyond the range
//   top level of the movie header             kLarge / kHeader / kStop / kVisitThenStop, and a
//                                             size 0 ends it quietly
enum class SizeRule { kCompact, kLarge, kExtended };
enum class Smallest { kEight, kHeader };
enum class AtEdge { kStop, kVisitThenStop };

struct WalkRules {
  SizeRule sizes = SizeRule::kCompact;
  Smallest smallest = Smallest::kEight;
  AtEdge small_box = AtEdge::kStop;
  AtEdge past_range = AtEdge::kStop;
  bool largesize_in_range = true;
};

// The tag walks: 32-bit sizes, and the first box that cannot be stepped over ends the walk.
inline constexpr WalkRules kTagWalk{};
// The walks inside moov that must step over every child: 64-bit sizes understood, size 0 and
// any box below its header or past its parent end them.
inline constexpr WalkRules kContainerWalk{SizeRule::kLarge, Smallest::kHeader, AtEdge::kStop,
                                          AtEdge::kStop};
// find_box: both special sizes, and the wanted box answered as read.
inline constexpr WalkRules kSearch{SizeRule::kExtended, Smallest::kEight, AtEdge::kVisitThenStop,
                                   AtEdge::kVisitThenStop};

// Where and why a walk ended.
struct WalkEnd {
  enum class Why {
    kEnd,          // every box stepped over, up to the end of the range exactly
    kShortHeader,  // the bytes left do not hold a header
    kSmallBox,     // a box below the least size
    kPastRange,    // a box that runs past the range
    kStopped,      // the visitor asked to stop
  };
  std::uint64_t at = 0;  // the position of the box (or bytes) the walk stopped at
  Why why = Why::kEnd;
  Box box;  // the box the walk stopped at (kSmallBox, kPastRange, kStopped)
};

// A byte source fills out from offset and answers the count read (short only at its end), or
// the failure: an AppError, or the OsError of platform::File, which is one.
template <typename S>
concept ByteSource = requires(S& s, std::uint64_t offset, std::span<std::uint8_t> out) {
  requires std::same_as<decltype(s.read_at(offset, out)), Result<std::size_t>> ||
      std::same_as<decltype(s.read_at(offset, out)), platform::OsResult<std::size_t>>;
};

// A byte source as a walk takes it: by any reference.
template <typename S>
concept ByteSourceRef = ByteSource<std::remove_cvref_t<S>>;

// Bytes in memory as a byte source.
struct MemorySource {
  ByteSpan bytes;
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, n);
    return n;
  }
};

namespace walk_detail {
inline const AppError& source_error(const AppError& error) {
  return error;
}
inline AppError source_error(const platform::OsError& error) {
  return to_app_error(error);
}

// The header rule: the box at pos, in a range that ends at end (pos <= end). Nothing when its
// header does not fit.
template <ByteSourceRef Source>
Result<std::optional<Box>> read_header(Source&& source, std::uint64_t pos, std::uint64_t end,
                                       const WalkRules& rules) {
  if (end - pos < 8) return std::nullopt;
  std::array<std::uint8_t, 8> head{};
  auto got = source.read_at(pos, head);
  if (!got) return std::unexpected(source_error(got.error()));
  if (*got != head.size()) return std::unexpected(short_read_error());
  Box box{FourCC::at(head.data() + 4), pos, be::u32(head.data()), 8, false};
  if (rules.sizes == SizeRule::kCompact) return box;
  if (box.size == 1) {
    if (rules.largesize_in_range && end - pos < 16) return std::nullopt;
    got = source.read_at(pos + 8, head);
    if (!got) return std::unexpected(source_error(got.error()));
    if (*got != head.size()) return std::unexpected(short_read_error());
    box.size = be::u64(head.data());
    box.header_size = 16;
  } else if (box.size == 0 && rules.sizes == SizeRule::kExtended) {
    box.size = end - pos;
    box.size_to_end = true;
  }
  return box;
}
}  // namespace walk_detail

// Walks the boxes of [begin, end) of source by rules, calling visit(box) for each (offsets are
// those of the source); visit returns false to stop the walk.
template <ByteSourceRef Source, typename Visit>
requires std::predicate<Visit&, const Box&> Result<WalkEnd> walk_boxes(
    Source&& source, std::uint64_t begin, std::uint64_t end, const WalkRules& rules, Visit visit) {
  using Why = WalkEnd::Why;
  if (end < begin) end = begin;
  std::uint64_t pos = begin;
  while (pos < end) {
    auto header = walk_detail::read_header(source, pos, end, rules);
    if (!header) return std::unexpected(header.error());
    if (!*header) return WalkEnd{pos, Why::kShortHeader, {}};
    const Box& box = **header;
    const std::uint64_t least = rules.smallest == Smallest::kEight ? 8 : box.header_size;
    std::optional<Why> edge;
    AtEdge at_edge = AtEdge::kStop;
    if (box.size < least) {
      edge = Why::kSmallBox;
      at_edge = rules.small_box;
    } else if (box.size > end - pos) {
      edge = Why::kPastRange;
      at_edge = rules.past_range;
    }
    if (edge && at_edge == AtEdge::kStop) return WalkEnd{pos, *edge, box};
    if (!visit(box)) return WalkEnd{pos, Why::kStopped, box};
    if (edge) return WalkEnd{pos, *edge, box};
    pos += box.size;
  }
  return WalkEnd{end, Why::kEnd, {}};
}

// The same over bytes in memory, offsets counted from the start of range.
template <typename Visit>
requires std::predicate<Visit&, const Box&> WalkEnd walk_boxes(ByteSpan range,
                                                               const WalkRules& rules,
                                                               Visit visit) {
  MemorySource source{range};
  // Memory reads cannot fail.
  return *walk_boxes(source, 0, range.size(), rules, std::move(visit));
}

// The tag walk over range (kTagWalk), calling visit(box) for each box. Answers the offset where
// it stopped (range.size() when every box was stepped over, the visited box's offset when visit
// stopped it).
template <typename Visit>
requires std::predicate<Visit&, const Box&> std::uint64_t for_each_child_box(ByteSpan range,
                                                                             Visit visit) {
  return walk_boxes(range, kTagWalk, std::move(visit)).at;
}

// The first box of the given type among the boxes of range (kSearch).
std::optional<Box> find_box(ByteSpan range, FourCC type);

// Where the tags live: the top-level moov and its udta, offsets from the start of the file.
// Both payload ranges lie inside the file.
struct MoovUdta {
  Box moov;
  Box udta;
  bool operator==(const MoovUdta&) const = default;
};

std::expected<MoovUdta, std::string> find_moov_udta(ByteSpan file);

// ---- The same searches over any byte source ------------------------------------------------

namespace box_texts {
inline constexpr std::string_view kNoMoov = "Không tìm thấy hộp moov";
inline constexpr std::string_view kMoovPastFile = "Kích thước moov vượt quá kích thước tệp";
inline constexpr std::string_view kNoUdta = "Không tìm thấy hộp udta trong moov";
// Layouts no caller can use: a box smaller than its own header, a udta reaching past moov.
inline constexpr std::string_view kMoovBelowHeader = "Kích thước moov nhỏ hơn phần đầu hộp";
inline constexpr std::string_view kUdtaBelowHeader = "Kích thước udta nhỏ hơn phần đầu hộp";
inline constexpr std::string_view kUdtaPastMoov = "Kích thước udta vượt quá kích thước moov";
}  // namespace box_texts

// find_box over the length bytes of source that start at begin; the box's offset is counted from
// begin.
template <ByteSourceRef Source>
Result<std::optional<Box>> find_box_in(Source&& source, std::uint64_t begin, std::uint64_t length,
                                       FourCC type) {
  std::optional<Box> found;
  auto walked = walk_boxes(source, begin, begin + length, kSearch, [&](const Box& box) {
    if (box.type != type) return true;
    found = box;
    found->offset -= begin;
    return false;
  });
  if (!walked) return std::unexpected(walked.error());
  return found;
}

// find_moov_udta over the file_size bytes of source. A failed read is an error of kind "io"; a
// file without a usable moov or udta one of kind "other" with the box_texts reason.
template <ByteSourceRef Source>
Result<MoovUdta> locate_moov_udta(Source&& source, std::uint64_t file_size) {
  auto fail = [](std::string_view text) {
    return std::unexpected(AppError::other(std::string(text)));
  };
  auto moov = find_box_in(source, 0, file_size, "moov");
  if (!moov) return std::unexpected(moov.error());
  if (!*moov) return fail(box_texts::kNoMoov);
  const Box m = **moov;
  if (m.size > file_size - m.offset) return fail(box_texts::kMoovPastFile);
  if (m.size < m.header_size) return fail(box_texts::kMoovBelowHeader);

  const std::uint64_t payload = m.payload_offset();
  const std::uint64_t payload_size = m.payload_size();
  auto udta = find_box_in(source, payload, payload_size, "udta");
  if (!udta) return std::unexpected(udta.error());
  if (!*udta) return fail(box_texts::kNoUdta);
  Box u = **udta;
  if (u.size < u.header_size) return fail(box_texts::kUdtaBelowHeader);
  if (u.size > payload_size - u.offset) return fail(box_texts::kUdtaPastMoov);
  u.offset += payload;
  return MoovUdta{m, u};
}

}  // namespace korvel
