/*
 * Carries an edit into a file: open_for_edit checks the path, the edit's limits and the size and
 * opens the file, a writer builds a FilePlan of old byte ranges and new bytes, and write_planned
 * rechecks the size and hands the plan to replace_file. rewrite_tags builds its plan with
 * in_place_plan and takes only files whose moov ends the file. verify_written reopens the file,
 * and compare_fields lists each set or cleared field that the file does not hold as asked.
 */
#include "pipeline/stage3_write.hpp"

#include <chrono>

#include <fmt/format.h>

#include "pipeline/box_header_encoder.hpp"
#include "pipeline/box_utils.hpp"
#include "pipeline/tag_reader.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/udta_builder.hpp"
#include "platform/file.hpp"

namespace korvel {

namespace {

// 4096 bytes caps each text field and each tag on its own; 64 caps the number of tags.
constexpr std::size_t kMaxTextBytes = 4096;
constexpr std::size_t kMaxTags = 64;

}  // namespace

// Fields the edit does not set are absent and pass; the first limit broken ends the check.
std::optional<std::string> edit_limit_breach(const StandardFields& set) {
  for (const FieldBinding& b : kFieldTable) {
    if (b.kind != ValueKind::kText) continue;
    const auto& text = field_of<std::string>(set, b);
    if (text && text->size() > kMaxTextBytes) {
      return fmt::format("Trường '{}' vượt quá {} byte", b.field, kMaxTextBytes);
    }
  }
  if (!set.tags) return std::nullopt;
  if (set.tags->size() > kMaxTags) {
    return fmt::format("Có quá nhiều thẻ (tối đa 64), nhận được {}", set.tags->size());
  }
  // Tags are counted from one in the message: index 2 is reported as tag 3.
  for (std::size_t i = 0; i < set.tags->size(); ++i) {
    if ((*set.tags)[i].size() > kMaxTextBytes) {
      return fmt::format("Thẻ thứ {} vượt quá {} byte", i + 1, kMaxTextBytes);
    }
  }
  return std::nullopt;
}

namespace {

// The new file of a rewrite in place: the old bytes up to moov, moov's header with the size it
// has once udta is replaced, the old bytes up to udta, the new udta, then the old bytes after
// udta (the rest of moov, to the end of the file).
std::expected<FilePlan, std::string> in_place_plan(const MoovUdta& boxes, std::uint64_t file_size,
                                                   std::string new_udta) {
  // The new moov swaps the old udta for the new one: moov 1000, udta 200 and new udta 300 give
  // 1300 - 200 = 1100. The checks refuse a sum that wraps past 2^64, and an old udta larger than
  // the sum, which would wrap the subtraction.
  const std::uint64_t grown = boxes.moov.size + new_udta.size();
  if (grown < boxes.moov.size || boxes.udta.size > grown) {
    return std::unexpected(std::string("Tràn số khi tính kích thước moov mới"));
  }
  const std::uint64_t new_moov_size = grown - boxes.udta.size;
  // A 64-bit size stays one; a 32-bit field of 0 (to the end of the file) gets the real size.
  auto moov_header = encode_box_header(
      "moov", new_moov_size, boxes.moov.header_size == 16 ? SizeField::k64 : SizeField::k32);
  // A failure means the new size does not fit the 32-bit field that the old header used.
  if (!moov_header) {
    return std::unexpected(
        fmt::format("Box at offset {} needs 64-bit size ({}) but uses 32-bit field",
                    boxes.moov.offset, new_moov_size));
  }
  // Continuing the example, with moov at 100, an 8-byte header and udta at 900: copy [0, 100),
  // write the header, copy [108, 900), write the 300 new bytes, then copy from 1100 to the end.
  // Nothing before moov moves, so offsets into media there stay valid.
  const std::uint64_t after_moov_header = boxes.moov.offset + boxes.moov.header_size;
  const std::uint64_t udta_end = boxes.udta.offset + boxes.udta.size;
  FilePlan plan;
  plan.add(OldRange{0, boxes.moov.offset});
  plan.add(std::move(*moov_header));
  plan.add(OldRange{after_moov_header, boxes.udta.offset - after_moov_header});
  plan.add(std::move(new_udta));
  plan.add(OldRange{udta_end, file_size - udta_end});
  return plan;
}

template <typename T>
std::optional<std::string> decimal(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return std::to_string(*value);
}

std::optional<std::string> disc_text(const std::optional<DiscPair>& pair) {
  if (!pair) return std::nullopt;
  return fmt::format("{}/{}", pair->disc, pair->total);
}

std::optional<std::string> tags_text(const std::optional<std::vector<std::string>>& tags) {
  if (!tags) return std::nullopt;
  return join_tags(*tags);
}

// A mismatch of field unless the file holds the same text.
void compare_text(std::vector<FieldMismatch>& out, std::string_view field,
                  const std::optional<std::string>& expected,
                  const std::optional<std::string>& actual) {
  // Only fields the edit sets are checked; a set field that the file lacks is a mismatch with no
  // actual value.
  if (expected && expected != actual) out.push_back({std::string(field), expected, actual});
}

bool holds(const StandardFields& fields, std::size_t index) {
  return std::visit([&](auto member) { return (fields.*member).has_value(); },
                    kFieldTable[index].member);
}

}  // namespace

std::expected<BuiltUdta, std::string> build_udta_for_edit(ByteSpan old_payload,
                                                          const MetadataEdit& edit) {
  const StandardFields merged = merge_edit(read_udta_tags(old_payload), edit.set, edit.clear);
  return build_udta(old_payload, merged, written_fields(edit.set, edit.clear));
}

// Cases it cannot judge pass, so that the write itself reports them: a missing or unopenable file,
// a udta error other than a missing udta, or an edit that does not build.
std::optional<AppError> size_limit_breach(const std::string& path, const MetadataEdit& edit) {
  const auto facts = platform::file_facts(path);
  if (!facts) return std::nullopt;
  if (facts->size > kMaxTagFileSize) return AppError::file_too_large(facts->size);
  auto file = platform::File::open_read(path);
  if (!file) return std::nullopt;
  auto udta = read_file_udta(*file, facts->size);
  std::uint64_t old_udta_size = 0;
  ByteSpan old_payload;
  // A file without udta counts as an old udta of 0 bytes with an empty payload.
  if (udta) {
    old_udta_size = udta->boxes.udta.size;
    old_payload = udta->payload;
  } else if (udta.error().kind() == AppError::Kind::Io ||
             udta.error().message() != box_texts::kNoUdta) {
    return std::nullopt;
  }
  auto built = build_udta_for_edit(old_payload, edit);
  if (!built) return std::nullopt;
  // A 1000-byte file with a 200-byte udta and a 350-byte new one would become 1150 bytes.
  const std::uint64_t new_size = facts->size - old_udta_size + built->box.size();
  if (new_size > kMaxTagFileSize) return AppError::file_too_large(new_size);
  return std::nullopt;
}

Result<FileToEdit> open_for_edit(const MetadataEdit& edit) {
  const auto facts = platform::file_facts(edit.path);
  if (!facts) return std::unexpected(AppError::other("Tệp không tồn tại: " + edit.path));
  if (auto breach = edit_limit_breach(edit.set)) return std::unexpected(AppError::other(*breach));
  const auto started = std::chrono::steady_clock::now();
  if (facts->size > kMaxTagFileSize) return std::unexpected(AppError::file_too_large(facts->size));
  auto file = platform::File::open_read_no_links(edit.path);
  if (!file) return std::unexpected(replaced_file_read_failed(to_app_error(file.error())));
  return FileToEdit{std::move(*file), facts->size, started};
}

Result<std::uint64_t> write_planned(const MetadataEdit& edit, FileToEdit file,
                                    const FilePlan& plan) {
  // The new file must fit the limit as the old one did; checked before anything is copied.
  if (plan.new_size > kMaxTagFileSize) {
    return std::unexpected(AppError::file_too_large(plan.new_size));
  }
  auto replaced = replace_file(edit.path, std::move(file.file), plan);
  if (!replaced) return std::unexpected(replaced.error());
  // This is the whole milliseconds from file.started to the time point replace_file returns;
  // duration_cast truncates, so 1999.7 ms gives 1999.
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(*replaced - file.started).count());
}

Result<RewriteReport> rewrite_tags(const MetadataEdit& edit) {
  auto file = open_for_edit(edit);
  if (!file) return std::unexpected(file.error());
  // The file is read where it lies: box headers on the way to udta and udta itself. The rest is
  // copied into the new file by the replace step.
  auto udta = read_file_udta(file->file, file->size);
  if (!udta && udta.error().kind() == AppError::Kind::Io) {
    return std::unexpected(replaced_file_read_failed(udta.error()));
  }
  if (!udta) return std::unexpected(udta.error());
  const MoovUdta& boxes = udta->boxes;

  // The plan keeps every byte before moov, so a file is taken only when nothing follows moov. A
  // 5000-byte file whose moov ends at 4800 is refused, with 200 bytes after moov.
  const std::uint64_t moov_end = boxes.moov.offset + boxes.moov.size;
  if (moov_end < file->size) {
    return std::unexpected(AppError::other(
        fmt::format("Tệp không có moov ở cuối ({} byte sau moov). Cần chạy +faststart trước",
                    file->size - moov_end)));
  }

  auto built = build_udta_for_edit(udta->payload, edit);
  if (!built) return std::unexpected(AppError::other(built.error()));
  // The old payload is freed before the copy; the new box is already built from it.
  udta->payload = {};  // no longer needed
  auto plan = in_place_plan(boxes, file->size, std::move(built->box));
  if (!plan) return std::unexpected(AppError::other(plan.error()));
  auto duration_ms = write_planned(edit, std::move(*file), *plan);
  if (!duration_ms) return std::unexpected(duration_ms.error());
  return RewriteReport{edit.path, *duration_ms, built->item_count, built->entry_count};
}

Result<VerifyReport> verify_written(const MetadataEdit& edit) {
  const auto facts = platform::file_facts(edit.path);
  if (!facts) {
    return std::unexpected(AppError::other("Tệp không tồn tại để kiểm tra: " + edit.path));
  }
  if (facts->size > kMaxTagFileSize) return std::unexpected(AppError::file_too_large(facts->size));
  auto reread_failed = [](const AppError& error) {
    return std::unexpected(AppError::other("Đọc lại tệp thất bại: " + error.detail()));
  };
  auto file = platform::File::open_read_no_links(edit.path);
  if (!file) return reread_failed(to_app_error(file.error()));
  StandardFields current;
  // A file without a usable udta is compared as holding no tags; only read errors fail the check.
  if (auto udta = read_file_udta(*file, facts->size)) {
    current = read_udta_tags(udta->payload);
  } else if (udta.error().kind() == AppError::Kind::Io) {
    return reread_failed(udta.error());
  }  // a file without a usable udta holds no tags
  return VerifyReport{edit.path, compare_fields(edit.set, edit.clear, current)};
}

std::vector<FieldMismatch> compare_fields(const StandardFields& set,
                                          const std::vector<std::string>& clear,
                                          const StandardFields& current) {
  std::vector<FieldMismatch> out;
  for (const FieldBinding& b : kFieldTable) {
    if (b.kind != ValueKind::kText) continue;
    // Each kText binding must name a std::optional<std::string> member; std::get throws on any
    // other type.
    const auto member = std::get<std::optional<std::string> StandardFields::*>(b.member);
    compare_text(out, b.field, set.*member, current.*member);
  }
  // Other fields are compared as text: a set rating of 4 against a stored 3 gives the mismatch
  // ("rating", "4", "3").
  compare_text(out, "rating", decimal(set.rating), decimal(current.rating));
  compare_text(out, "beats_per_minute", decimal(set.beats_per_minute),
               decimal(current.beats_per_minute));
  compare_text(out, "part_of_set", disc_text(set.part_of_set), disc_text(current.part_of_set));
  compare_text(out, "tags", tags_text(set.tags), tags_text(current.tags));
  // Clear names that are not known fields are skipped; a known field that the file still holds is
  // reported.
  for (const std::string& name : clear) {
    if (auto index = StandardFields::field_index(name); index && holds(current, *index)) {
      out.push_back({"clear:" + name, std::nullopt, std::string("<still present>")});
    }
  }
  return out;
}

}  // namespace korvel
