#include "commands/inspect_layout.hpp"

#include <array>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "io_error.hpp"
#include "json_optional.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Forged 64-bit sizes can push an end past 2^64 - 1; such an end stands at the last offset.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

// The top-level walk: both special sizes (0 runs to the end of the file); any header that cannot
// be read whole ends it quietly; a size below the header's own length ends it before that box;
// a box reaching the end of the file (or past 2^64 - 1) is the last one recorded. A box past the
// first kMaxTopLevelBoxes fails the walk.
Result<std::vector<Box>> walk_top_level(const platform::File& file, std::uint64_t file_size) {
  constexpr WalkRules kRules{SizeRule::kExtended, Smallest::kHeader, AtEdge::kStop,
                             AtEdge::kVisitThenStop};
  std::vector<Box> boxes;
  bool too_many = false;
  (void)walk_boxes(file, 0, file_size, kRules, [&](const Box& box) {
    if (boxes.size() == kMaxTopLevelBoxes) {
      too_many = true;
      return false;
    }
    boxes.push_back(box);
    return true;
  });
  if (too_many) return std::unexpected(AppError::other(too_many_boxes_text()));
  return boxes;
}

// True when the moov box holds udta > meta > ilst, each the first of its type in its parent.
bool holds_udta_meta_ilst(const platform::File& file, const Box& moov) {
  auto udta = find_child_box(file, saturating_add(moov.offset, moov.header_size),
                             saturating_add(moov.offset, moov.size), "udta");
  if (!udta) return false;
  auto meta = find_child_box(file, saturating_add(udta->offset, udta->header_size),
                             saturating_add(udta->offset, udta->size), "meta");
  if (!meta) return false;
  // meta carries a 4-byte version and flags before its children.
  auto ilst = find_child_box(file, saturating_add(meta->offset, meta->header_size + 4),
                             saturating_add(meta->offset, meta->size), "ilst");
  return ilst.has_value();
}

}  // namespace

std::string too_many_boxes_text() {
  return fmt::format("Tệp có hơn {} hộp cấp cao nhất, quá nhiều để kiểm tra bố cục",
                     kMaxTopLevelBoxes);
}

std::string box_type_text(std::string_view type_bytes) {
  const std::string decoded = unicode::lossy_utf8(type_bytes);
  std::string text;
  for (char c : decoded) {
    const auto b = static_cast<std::uint8_t>(c);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte of a character already shown
    text.push_back(b >= 0x20 && b <= 0x7E ? c : '?');
  }
  return text;
}

nlohmann::ordered_json TopLevelBox::to_json() const {
  nlohmann::ordered_json j;
  j["box_type"] = box_type;
  j["offset"] = offset;
  j["size"] = size;
  return j;
}

InspectRecord InspectRecord::error_only(const std::string& path, const AppError& error) {
  InspectRecord record;
  record.path = path;
  record.needs_normalize = false;
  record.error = error.message();
  return record;
}

nlohmann::ordered_json InspectRecord::to_json() const {
  nlohmann::ordered_json j;
  j["path"] = unicode::lossy_utf8(path);
  j["file_size"] = file_size;
  j["top_level_boxes"] = nlohmann::ordered_json::array();
  for (const auto& box : top_level_boxes) j["top_level_boxes"].push_back(box.to_json());
  j["moov_at_end"] = moov_at_end;
  j["has_udta_meta_ilst"] = has_udta_meta_ilst;
  j["free_padding_bytes"] = free_padding_bytes;
  j["needs_normalize"] = needs_normalize;
  j["error"] = or_null(error);
  return j;
}

std::optional<Box> find_child_box(const platform::File& file, std::uint64_t start,
                                  std::uint64_t end, std::string_view type) {
  // Both special sizes (0 runs to the end of the searched range); only the 8-byte minimum
  // counts, even for a 16-byte header; the 64-bit size is read wherever the file holds it; a box
  // past the range is still a match. A failed read is not found.
  constexpr WalkRules kRules{SizeRule::kExtended, Smallest::kEight, AtEdge::kStop,
                             AtEdge::kVisitThenStop, false};
  std::optional<Box> found;
  (void)walk_boxes(file, start, end, kRules, [&](const Box& box) {
    if (box.type.view() != type) return true;
    found = box;
    return false;
  });
  return found;
}

Result<InspectRecord> inspect_file(const std::string& path) {
  auto facts = platform::file_facts(path);
  if (!facts) return std::unexpected(to_app_error(facts.error()));
  // A folder opens for reading here but is not a file to inspect (other systems refuse the open).
  if (facts->is_directory) return std::unexpected(is_a_folder_error());
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(to_app_error(file.error()));

  InspectRecord record;
  record.path = path;
  record.file_size = facts->size;
  const auto walked = walk_top_level(*file, record.file_size);
  if (!walked) return std::unexpected(walked.error());

  const Box* moov = nullptr;  // the last one counts
  std::optional<std::uint64_t> first_mdat;
  for (const Box& walked_box : *walked) {
    const TopLevelBox box{box_type_text(walked_box.type.view()), walked_box.offset,
                          walked_box.size};
    if (box.box_type == "moov") {
      moov = &walked_box;
    } else if (box.box_type == "mdat") {
      if (!first_mdat) first_mdat = box.offset;
    } else if (box.box_type == "free" || box.box_type == "skip") {
      const std::uint64_t padding = box.size < 8 ? 0 : box.size - 8;
      record.free_padding_bytes = saturating_add(record.free_padding_bytes, padding);
    }
    record.top_level_boxes.push_back(box);
  }
  record.moov_at_end = moov != nullptr && first_mdat && *first_mdat < moov->offset;
  record.has_udta_meta_ilst = moov != nullptr && holds_udta_meta_ilst(*file, *moov);
  record.needs_normalize = !(record.moov_at_end && record.has_udta_meta_ilst);
  return record;
}

}  // namespace korvel
