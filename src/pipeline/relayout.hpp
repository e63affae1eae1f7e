#pragma once
// Moving moov behind the media data without a remux. The in-place tag rewrite needs moov at the
// end of the file with a udta in it; a file laid out otherwise (moov before mdat, boxes after
// moov, no udta) gets a new layout here: every top-level box other than moov keeps its bytes
// and its order, moov follows them with its new udta, and every chunk offset (stco, co64) of
// every track moves by as much as the media it points to moved. Nothing of the media is read or
// rewritten; the plan says which ranges of the old file to copy, and around which new bytes.
//
// What the plan refuses, so that the caller falls back to a remux (the reason says which):
// - fragmented movies (mvex in moov, or moof, mfra, sidx, ssix, styp at the top level): their
//   fragments hold offsets of their own that only a remux rebuilds;
// - a file cut short (a top-level box that runs past its end), top-level boxes that do not
//   cover the file exactly (bytes left over), more than one moov, moov children that cannot be
//   stepped over;
// - when anything moves: a chunk offset inside moov or past the end of the file, a track whose
//   media lies in another file (a dref entry that is not self-contained), tables of absolute
//   offsets this step does not rewrite (saio, and iloc in a meta box), and a box that would need
//   a 64-bit size it does not have.
// Since moov goes to the end, media only ever moves towards the start of the file: a 32-bit
// chunk offset never grows, and no stco needs to become a co64.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pipeline/box_utils.hpp"
#include "pipeline/file_plan.hpp"

namespace korvel {

struct TopBox {
  FourCC type;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // header included; for a size field of 0, the rest of the file
  std::uint32_t header_size = 8;
  bool size_to_end = false;         // the size field is 0
  bool holds_item_offsets = false;  // a meta box with an iloc child
};

// The relaid file, as a plan for replace_file.
using LayoutPiece = FilePiece;
using RelayoutPlan = FilePlan;

// The new layout of a file of file_size bytes whose top-level boxes are `boxes` (in file
// order), given the bytes of its moov box and the udta box to put in place of moov's first
// udta (or after its children, when it has none). Fails with the reason when the file cannot
// be laid out this way safely.
std::expected<RelayoutPlan, std::string> plan_relayout(const std::vector<TopBox>& boxes,
                                                       std::uint64_t file_size, ByteSpan moov,
                                                       std::string_view new_udta);

// The payload of the first udta among moov's children (moov: the whole box), or nothing.
std::optional<ByteSpan> moov_udta_payload(ByteSpan moov);

namespace relayout_texts {
inline constexpr std::string_view kFragmented = "phim phân mảnh (fragmented)";
inline constexpr std::string_view kCutShort = "tệp bị cắt cụt: có hộp vượt quá cuối tệp";
inline constexpr std::string_view kTopLevelGap = "các hộp cấp cao nhất không phủ kín tệp";
inline constexpr std::string_view kMoovCount = "tệp không có đúng một hộp moov";
inline constexpr std::string_view kMoovChildren = "không duyệt được các hộp con của moov";
inline constexpr std::string_view kChunkInMoov = "offset chunk trỏ vào hộp moov";
inline constexpr std::string_view kChunkPastFile = "offset chunk trỏ ra ngoài tệp";
inline constexpr std::string_view kExternalMedia = "dữ liệu của track nằm ở tệp khác";
inline constexpr std::string_view kOtherOffsets = "tệp chứa bảng offset khác (saio, iloc)";
inline constexpr std::string_view kSampleTables = "không duyệt được bảng mẫu của track";
inline constexpr std::string_view kNeeds64Bit = "hộp cần kích thước 64-bit";
}  // namespace relayout_texts

// Reads the top-level box headers of a file of file_size bytes. Fails with the errno of a
// failed read, or with the reason the boxes cannot be relaid (relayout_texts).
template <ByteSource Source>
std::expected<std::vector<TopBox>, LocateError> read_top_boxes(const Source& source,
                                                               std::uint64_t file_size) {
  auto refuse = [](std::string_view why) {
    return std::unexpected(LocateError{0, std::string(why)});
  };
  std::vector<TopBox> boxes;
  std::uint64_t pos = 0;
  while (pos < file_size) {
    std::array<std::uint8_t, 16> head{};
    const std::size_t want = std::min<std::uint64_t>(head.size(), file_size - pos);
    if (want < 8) return refuse(relayout_texts::kTopLevelGap);
    auto got = source.read_at(pos, std::span(head.data(), want));
    if (!got) return std::unexpected(LocateError{got.error(), {}});
    if (*got != want) return std::unexpected(LocateError{EIO, {}});
    auto header =
        parse_box_header(ByteSpan(head.data(), want), file_size - pos, SizeRule::kExtended);
    if (!header || header->size < header->header_size) return refuse(relayout_texts::kTopLevelGap);
    if (header->size > file_size - pos) return refuse(relayout_texts::kCutShort);
    TopBox box{header->type, pos, header->size, header->header_size, be::u32(head.data()) == 0};
    if (box.type == FourCC("meta") && box.size >= box.header_size + 4) {
      // meta carries a 4-byte version and flags before its children.
      const std::uint64_t children = pos + box.header_size + 4;
      auto iloc = find_box_in(source, children, box.size - box.header_size - 4, "iloc");
      if (!iloc) return std::unexpected(LocateError{iloc.error(), {}});
      box.holds_item_offsets = iloc->has_value();
    }
    boxes.push_back(box);
    pos += header->size;
  }
  return boxes;
}

}  // namespace korvel
