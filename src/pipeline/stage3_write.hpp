#pragma once
// Writing an edit into its file: the udta rebuild with the moov size patch, the steps both tag
// writers (this one in place and the relayout) share around the file's replacement, and the
// read-back verification.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "pipeline/box_utils.hpp"
#include "pipeline/fields.hpp"
#include "pipeline/file_replace.hpp"
#include "pipeline/udta_builder.hpp"
#include "platform/file.hpp"

namespace korvel {

struct RewriteReport {
  std::string path;
  std::uint64_t duration_ms = 0;
  std::size_t item_count = 0;   // ilst items of the field table written (0 to 8)
  std::size_t entry_count = 0;  // Xtra entries of the field table written (0 to 17)
};

struct FieldMismatch {
  std::string field;  // a field name, or "clear:" and a field name
  std::optional<std::string> expected;
  std::optional<std::string> actual;
  bool operator==(const FieldMismatch&) const = default;
};

struct VerifyReport {
  std::string path;
  std::vector<FieldMismatch> mismatches;
};

// Passes when an edit's `set` keeps to the limits of the tag writer; otherwise the first limit
// it breaks, with its message: a text over 4096 bytes, more than 64 tags, a tag over 4096 bytes,
// checked in that order.
std::expected<void, FormatError> check_edit_limits(const StandardFields& set);

// The udta that an edit gives a file whose udta has old_payload (empty when it has none): the
// tags read from it with the edit merged over them, built by build_udta.
std::expected<BuiltUdta, FormatError> build_udta_for_edit(ByteSpan old_payload,
                                                          const MetadataEdit& edit);

// Fails with the too_large error that writing the edit into the file at path would end with,
// told from the file's size and its udta alone, before anything is copied: the file is larger
// than 4 GiB, or it would be once its udta (none when it has none) is replaced by the one the
// edit gives; in place or relaid, only udta changes size. Passes when the new file fits, and when
// the file cannot be read or holds no usable moov (the write itself then says why).
FileResult<void> check_size_limit(const std::string& path, const MetadataEdit& edit);

// The file an edit is written into, opened for reading where it lies (never through a link).
struct FileToEdit {
  platform::File file;
  std::uint64_t size = 0;
  std::chrono::steady_clock::time_point started;  // where the write's duration begins
};

// What every tag writer checks before it reads the file, in this order: the file exists ("Tệp
// không tồn tại: {}" with the edit's path), the edit keeps to its limits, the file to the size
// limit; then the file is opened ("Đọc tệp thất bại: {}" with the system error).
FileResult<FileToEdit> open_for_edit(const MetadataEdit& edit);

// Replaces the edited file by the plan's new file (replace_file), which must keep to the size
// limit as the old one did. Answers the whole milliseconds from the start of the write to the
// end of the rename.
FileResult<std::uint64_t> write_planned(const MetadataEdit& edit, FileToEdit file,
                                        const FilePlan& plan);

// Merges the edit over the file's tags and replaces the file with the rebuilt one through a
// temporary file. On any error the file is as it was.
FileResult<RewriteReport> rewrite_tags(const MetadataEdit& edit);

// Reads the file back and compares every field the edit sets or clears.
FileResult<VerifyReport> verify_written(const MetadataEdit& edit);

std::vector<FieldMismatch> compare_fields(const StandardFields& set,
                                          const std::vector<std::string>& clear,
                                          const StandardFields& current);

}  // namespace korvel
