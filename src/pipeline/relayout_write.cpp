#include "pipeline/relayout_write.hpp"

#include <new>
#include <stdexcept>

#include "io_error.hpp"
#include "pipeline/file_replace.hpp"
#include "pipeline/relayout.hpp"
#include "pipeline/stage3_write.hpp"
#include "platform/file.hpp"

namespace korvel {

namespace {

std::unexpected<RelayoutError> failed(AppError error) {
  return std::unexpected(RelayoutError{false, std::move(error)});
}

std::unexpected<RelayoutError> read_failed(const AppError& error) {
  return failed(replaced_file_read_failed(error));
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
    return std::unexpected(out_of_memory_error());
  } catch (const std::length_error&) {
    return std::unexpected(out_of_memory_error());
  }
  auto got = file.read_at(box.offset, bytes);
  if (!got) return std::unexpected(to_app_error(got.error()));
  if (*got != bytes.size()) return std::unexpected(short_read_error());
  return bytes;
}

}  // namespace

std::expected<RelayoutReport, RelayoutError> rewrite_with_relayout(const MetadataEdit& edit) {
  auto file = open_for_edit(edit);
  if (!file) return failed(file.error());
  auto boxes = read_top_boxes(file->file, file->size);
  if (!boxes && boxes.error().kind() == AppError::Kind::Io) return read_failed(boxes.error());
  if (!boxes) return refused(boxes.error().message());

  const TopBox* moov = nullptr;
  for (const TopBox& box : *boxes) {
    if (box.type == FourCC("moov")) moov = &box;
  }
  if (!moov) return refused(relayout_texts::kMoovCount);
  auto moov_bytes = read_box(file->file, *moov);
  if (!moov_bytes) return read_failed(moov_bytes.error());

  const ByteSpan udta = moov_udta_payload(*moov_bytes).value_or(ByteSpan{});
  auto built = build_udta_for_edit(udta, edit);
  if (!built) return failed(AppError::other(built.error()));

  auto plan = plan_relayout(*boxes, file->size, *moov_bytes, built->box);
  if (!plan) return refused(plan.error());
  moov_bytes = {};  // the plan holds the new moov
  // A remux would not make a file that breaks the size limit smaller: a plain failure.
  auto duration_ms = write_planned(edit, std::move(*file), *plan);
  if (!duration_ms) return failed(duration_ms.error());
  return RelayoutReport{*duration_ms};
}

}  // namespace korvel
