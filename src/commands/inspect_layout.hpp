#pragma once
// The top-level box layout of one MP4 file, read from box headers alone, and the verdict whether
// the file suits the in-place rewrite of its udta box (moov after mdat, udta/meta/ilst present).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "pipeline/box_utils.hpp"
#include "platform/file.hpp"

namespace korvel {

struct TopLevelBox {
  std::string box_type;  // 1 to 4 printable ASCII characters, "?" for anything else
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // header included

  nlohmann::ordered_json to_json() const;
  bool operator==(const TopLevelBox&) const = default;
};

struct InspectRecord {
  std::string path;
  std::uint64_t file_size = 0;
  std::vector<TopLevelBox> top_level_boxes;
  bool moov_at_end = false;
  bool has_udta_meta_ilst = false;
  std::uint64_t free_padding_bytes = 0;
  bool needs_normalize = false;
  std::optional<std::string> error;

  // The record that stands for a file whose inspection failed.
  static InspectRecord error_only(const std::string& path, const AppError& error);
  // Every key always present, in the order of the fields above.
  nlohmann::ordered_json to_json() const;
};

// Looks for the first child of the given four-byte type in [start, end) of the open file.
// Any read failure, a size below 8 or an overflowing position means not found.
std::optional<Box> find_child_box(const platform::File& file, std::uint64_t start,
                                  std::uint64_t end, std::string_view type);

// Most top-level boxes an inspection lists. A movie holds a handful, a fragmented one two or
// three per fragment; a file with more is refused rather than listed, so that neither the
// inspection nor its answer grows with such a file.
inline constexpr std::size_t kMaxTopLevelBoxes = 100'000;

// Walks the top-level box headers of the file at path. Fails with an "io" error when the file's
// facts cannot be had or it cannot be opened, and with an "other" error (too_many_boxes_text)
// when it holds more than kMaxTopLevelBoxes boxes; a short or damaged header only ends the walk.
Result<InspectRecord> inspect_file(const std::string& path);

// Why a file with more than kMaxTopLevelBoxes top-level boxes is not inspected.
std::string too_many_boxes_text();

// The text of four box type bytes: UTF-8 decoded (each invalid sequence one U+FFFD), then every
// character outside U+0020..U+007E shown as "?".
std::string box_type_text(std::string_view type_bytes);

}  // namespace korvel
