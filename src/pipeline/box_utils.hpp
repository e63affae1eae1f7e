#pragma once
// Locating boxes: the header rules of ISO/IEC 14496-12 boxes and the searches built on them.
// The searches that run over a whole file work on a byte source (bytes in memory, or a file
// read with positioned reads), so the in-memory and the on-disk reader share one
// implementation and read nothing of a box but its header.

#include <algorithm>
#include <array>
#include <cerrno>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  auto operator<=>(const FourCC&) const = default;
};

// The first box size that a 32-bit size field cannot hold.
inline constexpr std::uint64_t kMaxBox32 = std::uint64_t{1} << 32;

// How a walk reads a box's size field. The walks differ on purpose.
enum class SizeRule {
  kExtended,  // 0 = to the end of the range, 1 = a 64-bit size after the type (find_box)
  kCompact,   // the 32-bit field alone, so that 0 and 1 are just sizes below 8 (the tag walks)
};

struct BoxHeader {
  std::uint64_t size = 0;         // the whole box as read; not checked against the range
  std::uint32_t header_size = 8;  // 16 when the size came from the 64-bit field
  FourCC type;
};

// The header at the start of head, which holds the first bytes (at least 16 when there are that
// many) of the `remaining` bytes left in the range. Nothing when its 8 bytes, or 16 with a
// 64-bit size, do not fit.
std::optional<BoxHeader> parse_box_header(ByteSpan head, std::uint64_t remaining, SizeRule rule);

// The header of the box at pos in range.
std::optional<BoxHeader> box_header_at(ByteSpan range, std::uint64_t pos, SizeRule rule);

// Steps over the boxes of range with 32-bit sizes, calling visit(offset, header) for each, and
// stops at the first box whose header does not fit, whose size is below 8 or which runs past the
// range, or when visit returns false. Answers the offset where it stopped (range.size() when
// every box was stepped over, the visited box's offset when visit stopped it).
template <typename Visit>
requires std::predicate<Visit&, std::uint64_t, const BoxHeader&> std::uint64_t for_each_child_box(
    ByteSpan range, Visit visit) {
  std::uint64_t pos = 0;
  while (true) {
    auto header = box_header_at(range, pos, SizeRule::kCompact);
    if (!header || header->size < 8 || header->size > range.size() - pos) return pos;
    if (!visit(pos, *header)) return pos;
    pos += header->size;
  }
}

struct BoxSize {
  std::uint64_t size = 0;
  bool is_64bit = false;
  bool operator==(const BoxSize&) const = default;
};

// The size of the box whose header starts at offset in buffer: the 32-bit field (0 stays 0), or
// the 64-bit one when the field is 1; 0 when the field it needs lies past the buffer's end.
BoxSize box_size_at(ByteSpan buffer, std::uint64_t offset);

struct FoundBox {
  std::uint64_t offset = 0;  // within the range searched
  std::uint64_t size = 0;    // as read, unchecked against the header length or the range
  std::uint32_t header_size = 8;
  bool operator==(const FoundBox&) const = default;
};

// The first box of the given type among the boxes of range (both special sizes understood).
std::optional<FoundBox> find_box(ByteSpan range, FourCC type);

// Where the tags live: the top-level moov and its udta, offsets from the start of the file.
// Both payload ranges lie inside the file.
struct MoovUdta {
  std::uint64_t moov_offset = 0;
  std::uint64_t moov_size = 0;
  std::uint32_t moov_header_size = 8;
  std::uint64_t udta_offset = 0;
  std::uint64_t udta_size = 0;
  std::uint32_t udta_header_size = 8;

  std::uint64_t udta_payload_offset() const { return udta_offset + udta_header_size; }
  std::uint64_t udta_payload_size() const { return udta_size - udta_header_size; }
  bool operator==(const MoovUdta&) const = default;
};

std::expected<MoovUdta, std::string> find_moov_udta(ByteSpan file);

// ---- The same searches over any byte source ------------------------------------------------

// A byte source fills out from offset and answers the count read, or an errno value.
// platform::File is one.
template <typename S>
concept ByteSource = requires(const S& s, std::uint64_t offset, std::span<std::uint8_t> out) {
  { s.read_at(offset, out) } -> std::same_as<std::expected<std::size_t, int>>;
};

// Bytes in memory as a byte source.
struct MemorySource {
  ByteSpan bytes;
  std::expected<std::size_t, int> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, n);
    return n;
  }
};

namespace box_texts {
inline constexpr std::string_view kNoMoov = "Không tìm thấy hộp moov";
inline constexpr std::string_view kMoovPastFile = "Kích thước moov vượt quá kích thước tệp";
inline constexpr std::string_view kNoUdta = "Không tìm thấy hộp udta trong moov";
// Layouts no caller can use: a box smaller than its own header, a udta reaching past moov.
inline constexpr std::string_view kMoovBelowHeader = "Kích thước moov nhỏ hơn phần đầu hộp";
inline constexpr std::string_view kUdtaBelowHeader = "Kích thước udta nhỏ hơn phần đầu hộp";
inline constexpr std::string_view kUdtaPastMoov = "Kích thước udta vượt quá kích thước moov";
}  // namespace box_texts

// find_box over the length bytes of source that start at begin.
template <ByteSource Source>
std::expected<std::optional<FoundBox>, int> find_box_in(const Source& source, std::uint64_t begin,
                                                        std::uint64_t length, FourCC type) {
  std::uint64_t pos = 0;
  while (true) {
    std::array<std::uint8_t, 16> head{};
    const std::size_t want = std::min<std::uint64_t>(head.size(), length - pos);
    if (want < 8) return std::nullopt;
    auto got = source.read_at(begin + pos, std::span(head.data(), want));
    if (!got) return std::unexpected(got.error());
    // A source shorter than the length it was given has changed under us.
    if (*got != want) return std::unexpected(EIO);
    auto header = parse_box_header(ByteSpan(head.data(), want), length - pos, SizeRule::kExtended);
    if (!header) return std::nullopt;
    if (header->type == type) return FoundBox{pos, header->size, header->header_size};
    if (header->size < 8 || header->size > length - pos) return std::nullopt;
    pos += header->size;
  }
}

// Why moov and udta could not be had: a read failed (errno), or the layout has none usable.
struct LocateError {
  int read_error = 0;  // 0 when text tells the reason
  std::string text;
};

// find_moov_udta over the file_size bytes of source.
template <ByteSource Source>
std::expected<MoovUdta, LocateError> locate_moov_udta(const Source& source,
                                                      std::uint64_t file_size) {
  auto fail = [](std::string_view text) {
    return std::unexpected(LocateError{0, std::string(text)});
  };
  auto moov = find_box_in(source, 0, file_size, "moov");
  if (!moov) return std::unexpected(LocateError{moov.error(), {}});
  if (!*moov) return fail(box_texts::kNoMoov);
  const FoundBox m = **moov;
  if (m.size > file_size - m.offset) return fail(box_texts::kMoovPastFile);
  if (m.size < m.header_size) return fail(box_texts::kMoovBelowHeader);

  const std::uint64_t payload = m.offset + m.header_size;
  const std::uint64_t payload_size = m.size - m.header_size;
  auto udta = find_box_in(source, payload, payload_size, "udta");
  if (!udta) return std::unexpected(LocateError{udta.error(), {}});
  if (!*udta) return fail(box_texts::kNoUdta);
  const FoundBox u = **udta;
  if (u.size < u.header_size) return fail(box_texts::kUdtaBelowHeader);
  if (u.size > payload_size - u.offset) return fail(box_texts::kUdtaPastMoov);
  return MoovUdta{m.offset, m.size, m.header_size, payload + u.offset, u.size, u.header_size};
}

}  // namespace korvel
