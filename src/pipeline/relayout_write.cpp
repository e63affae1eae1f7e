#include "pipeline/relayout_write.hpp"

#include <chrono>
#include <new>
#include <stdexcept>

#include "path_parts.hpp"
#include "pipeline/relayout.hpp"
#include "pipeline/stage3_write.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "platform/new_file.hpp"

namespace korvel {

namespace {

std::unexpected<RelayoutError> failed(AppError error) {
  return std::unexpected(RelayoutError{false, std::move(error)});
}

std::unexpected<RelayoutError> read_failed(const AppError& error) {
  return failed(AppError::other("Đọc tệp thất bại: " + error.detail()));
}

std::unexpected<RelayoutError> refused(std::string_view reason) {
  return std::unexpected(
      RelayoutError{true, AppError::other("Không sắp xếp lại được tệp: " + std::string(reason))});
}

// The whole box at offset, read into memory; its size comes from the file, so one that memory
// cannot hold is reported as a failed read.
Result<std::vector<std::uint8_t>> read_box(const platform::File& file, const Box& box) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(box.size);
  } catch (const std::bad_alloc&) {
    return std::unexpected(platform::out_of_memory_error());
  } catch (const std::length_error&) {
    return std::unexpected(platform::out_of_memory_error());
  }
  auto got = file.read_at(box.offset, bytes);
  if (!got) return std::unexpected(got.error());
  if (*got != bytes.size()) return std::unexpected(platform::short_read_error());
  return bytes;
}

// The old file is taken and closed on return, before the caller renames the new one over it:
// a system may refuse to replace a file that is open.
platform::OsResult<void> write_plan(const std::string& temp, const platform::File old,
                                    const RelayoutPlan& plan) {
  auto as_write = [](AppError error) { return std::unexpected(platform::OsError{error}); };
  auto out = platform::NewFile::create_like(temp, old);
  if (!out) return as_write(out.error());
  for (const LayoutPiece& piece : plan.pieces) {
    if (const auto* range = std::get_if<OldRange>(&piece)) {
      // The media: copied by the kernel where it can, never through memory of its size.
      if (auto done = out->append_range(old, range->offset, range->length); !done) return done;
    } else if (auto done = out->append(std::get<std::string>(piece)); !done) {
      return as_write(done.error());
    }
  }
  // On disk before it replaces the file: a crash then leaves the old file or the new one.
  if (auto done = out->sync_and_close(); !done) return as_write(done.error());
  return {};
}

}  // namespace

std::expected<RelayoutReport, RelayoutError> rewrite_with_relayout(const MetadataEdit& edit) {
  const auto facts = platform::file_facts(edit.path);
  if (!facts) return failed(AppError::other("Tệp không tồn tại: " + edit.path));
  if (auto breach = edit_limit_breach(edit.set)) return failed(AppError::other(*breach));
  if (facts->size > kMaxTagFileSize) return failed(AppError::file_too_large(facts->size));

  const auto started = std::chrono::steady_clock::now();
  auto file = platform::File::open_read_no_links(edit.path);
  if (!file) return read_failed(file.error());
  auto boxes = read_top_boxes(*file, facts->size);
  if (!boxes && boxes.error().kind() == AppError::Kind::Io) return read_failed(boxes.error());
  if (!boxes) return refused(boxes.error().message());

  const TopBox* moov = nullptr;
  for (const TopBox& box : *boxes) {
    if (box.type == FourCC("moov")) moov = &box;
  }
  if (!moov) return refused(relayout_texts::kMoovCount);
  auto moov_bytes = read_box(*file, *moov);
  if (!moov_bytes) return read_failed(moov_bytes.error());

  const ByteSpan udta = moov_udta_payload(*moov_bytes).value_or(ByteSpan{});
  auto built = build_udta_for_edit(udta, edit);
  if (!built) return failed(AppError::other(built.error()));

  auto plan = plan_relayout(*boxes, facts->size, *moov_bytes, built->box);
  if (!plan) return refused(plan.error());
  moov_bytes = {};  // the plan holds the new moov
  // The new file must fit the limit as the old one did; a remux would not make it smaller.
  if (plan->new_size > kMaxTagFileSize) return failed(AppError::file_too_large(plan->new_size));

  const std::string temp = temp_path_for(edit.path, "korvel-write");
  if (auto written = write_plan(temp, std::move(*file), *plan); !written) {
    (void)platform::remove_file(temp);
    if (written.error().cause == platform::Cause::kSourceRead) {
      return read_failed(written.error().error);
    }
    return failed(AppError::other("Ghi tệp tạm thất bại: " + written.error().error.detail()));
  }
  if (auto renamed = platform::rename_over(temp, edit.path); !renamed) {
    (void)platform::remove_file(temp);
    return failed(AppError::other("Hoàn tất ghi tệp thất bại: " + renamed.error().detail()));
  }
  const std::uint64_t duration_ms = elapsed_ms(started);
  // The rename is on disk once the folder is. The file is replaced whatever this answers.
  (void)platform::sync_folder(path_folder(edit.path).value_or(""));
  return RelayoutReport{duration_ms};
}

}  // namespace korvel
