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

// A top-level box, and whether it is a meta box with an iloc child (item offsets).
struct TopBox : Box {
  bool holds_item_offsets = false;
};

// The relaid file, as a plan for replace_file.
using LayoutPiece = FilePiece;
using RelayoutPlan = FilePlan;

// The new layout of a file of file_size bytes whose top-level boxes are `boxes` (in file
// order), given the bytes of its moov box and the udta box to put in place of moov's first
// udta (or after its children, when it has none). Fails with the reason when the file cannot
// be laid out this way safely (a relayout_texts reason).
std::expected<RelayoutPlan, FormatError> plan_relayout(const std::vector<TopBox>& boxes,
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

// Reads the top-level box headers of a file of file_size bytes (both special sizes; a box below
// its header, bytes too few for a header, or a box past the end refuse the file). Fails with an
// error of kind Io when a read fails, or of kind Other with the reason the boxes cannot be
// relaid (relayout_texts).
template <ByteSourceRef Source>
FileResult<std::vector<TopBox>> read_top_boxes(Source&& source, std::uint64_t file_size) {
  constexpr WalkRules kRules{SizeRule::kExtended, Smallest::kHeader, AtEdge::kStop, AtEdge::kStop};
  std::vector<TopBox> boxes;
  std::optional<FileError> failed;
  auto walked = walk_boxes(source, 0, file_size, kRules, [&](const Box& header) {
    TopBox box{header};
    if (box.type == FourCC("meta") && box.size >= box.header_size + 4) {
      // meta carries a 4-byte version and flags before its children.
      const std::uint64_t children = box.payload_offset() + 4;
      auto iloc = find_box_in(source, children, box.payload_size() - 4, "iloc");
      if (!iloc) {
        failed = iloc.error();
        return false;
      }
      box.holds_item_offsets = iloc->has_value();
    }
    boxes.push_back(box);
    return true;
  });
  if (!walked) return std::unexpected(walked.error());
  if (failed) return std::unexpected(*failed);
  auto refuse = [](std::string_view why) {
    return std::unexpected(FileError::other(std::string(why)));
  };
  switch (walked->why) {
    case WalkEnd::Why::kEnd:
      return boxes;
    case WalkEnd::Why::kPastRange:
      return refuse(relayout_texts::kCutShort);
    default:
      return refuse(relayout_texts::kTopLevelGap);
  }
}

}  // namespace korvel
