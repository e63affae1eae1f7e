#include "commands/inspect_layout.hpp"

#include <array>
#include <cerrno>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "json_optional.hpp"
#include "pipeline/be.hpp"
#include "pipeline/unicode.hpp"

namespace korvel {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Forged 64-bit sizes can push an end past 2^64 - 1; such an end stands at the last offset.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > kMax - a ? kMax : a + b;
}

// A top-level box as walked, with the header length its children start after.
struct WalkedBox {
  TopLevelBox box;
  std::uint64_t header_length = 8;
};

// The top-level walk. Any header that cannot be read whole ends it quietly; a size below the
// header's own length ends it before that box; a box reaching the end of the file (or past
// 2^64 - 1) is the last one recorded. A box past the first kMaxTopLevelBoxes fails the walk.
Result<std::vector<WalkedBox>> walk_top_level(const platform::File& file, std::uint64_t file_size) {
  std::vector<WalkedBox> boxes;
  std::uint64_t position = 0;
  while (file_size > 0) {
    std::array<std::uint8_t, 8> header{};
    if (!platform::read_exact(file, position, header)) break;
    const std::uint32_t size_field = be::u32(header.data());
    std::uint64_t header_length = 8;
    std::uint64_t size = size_field;
    if (size_field == 1) {
      std::array<std::uint8_t, 8> large{};
      if (!platform::read_exact(file, position + 8, large)) break;
      size = be::u64(large.data());
      header_length = 16;
    } else if (size_field == 0) {
      size = file_size - position;  // runs to the end of the file
    }
    if (size < header_length) break;
    if (boxes.size() == kMaxTopLevelBoxes)
      return std::unexpected(AppError::other(too_many_boxes_text()));

    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    boxes.push_back({TopLevelBox{box_type_text(type), position, size}, header_length});

    if (size > kMax - position) break;
    const std::uint64_t next = position + size;
    if (next >= file_size) break;
    position = next;
  }
  return boxes;
}

// True when the moov box holds udta > meta > ilst, each the first of its type in its parent.
bool holds_udta_meta_ilst(const platform::File& file, const WalkedBox& moov) {
  const auto& m = moov.box;
  auto udta = find_child_box(file, saturating_add(m.offset, moov.header_length),
                             saturating_add(m.offset, m.size), "udta");
  if (!udta) return false;
  auto meta = find_child_box(file, saturating_add(udta->offset, udta->header_length),
                             saturating_add(udta->offset, udta->size), "meta");
  if (!meta) return false;
  // meta carries a 4-byte version and flags before its children.
  auto ilst = find_child_box(file, saturating_add(meta->offset, meta->header_length + 4),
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

std::optional<ChildBox> find_child_box(const platform::File& file, std::uint64_t start,
                                       std::uint64_t end, std::string_view type) {
  std::uint64_t position = start;
  while (true) {
    if (end < 8 || position > end - 8) return std::nullopt;
    std::array<std::uint8_t, 8> header{};
    if (!platform::read_exact(file, position, header)) return std::nullopt;
    const std::uint32_t size_field = be::u32(header.data());
    std::uint64_t size = size_field;
    std::uint64_t header_length = 8;
    if (size_field == 0) {
      size = end - position;  // runs to the end of the searched range
    } else if (size_field == 1) {
      std::array<std::uint8_t, 8> large{};
      if (!platform::read_exact(file, position + 8, large)) return std::nullopt;
      size = be::u64(large.data());
      header_length = 16;
    }
    // Here only the 8-byte minimum counts, even for a 16-byte header.
    if (size < 8) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(header.data() + 4), 4) == type) {
      return ChildBox{position, size, header_length};
    }
    if (size > kMax - position) return std::nullopt;
    position += size;
  }
}

Result<InspectRecord> inspect_file(const std::string& path) {
  auto facts = platform::file_facts(path);
  if (!facts) return std::unexpected(AppError::io(facts.error()));
  // A folder opens for reading here but is not a file to inspect (other systems refuse the open).
  if (facts->is_directory) return std::unexpected(AppError::io(EISDIR));
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(AppError::io(file.error()));

  InspectRecord record;
  record.path = path;
  record.file_size = facts->size;
  const auto walked = walk_top_level(*file, record.file_size);
  if (!walked) return std::unexpected(walked.error());

  const WalkedBox* moov = nullptr;  // the last one counts
  std::optional<std::uint64_t> first_mdat;
  for (const auto& w : *walked) {
    const TopLevelBox& box = w.box;
    if (box.box_type == "moov") {
      moov = &w;
    } else if (box.box_type == "mdat") {
      if (!first_mdat) first_mdat = box.offset;
    } else if (box.box_type == "free" || box.box_type == "skip") {
      const std::uint64_t padding = box.size < 8 ? 0 : box.size - 8;
      record.free_padding_bytes = saturating_add(record.free_padding_bytes, padding);
    }
    record.top_level_boxes.push_back(box);
  }
  record.moov_at_end = moov != nullptr && first_mdat && *first_mdat < moov->box.offset;
  record.has_udta_meta_ilst = moov != nullptr && holds_udta_meta_ilst(*file, *moov);
  record.needs_normalize = !(record.moov_at_end && record.has_udta_meta_ilst);
  return record;
}

}  // namespace korvel
