#include "pipeline/stage3_write.hpp"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "name_limit.hpp"
#include "path_parts.hpp"
#include "pipeline/box_utils.hpp"
#include "pipeline/tag_reader.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/udta_builder.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "platform/new_file.hpp"
#include "platform/process_id.hpp"

namespace korvel {

namespace {

constexpr std::size_t kMaxTextBytes = 4096;
constexpr std::size_t kMaxTags = 64;

// Raised by every temporary name, so that two names of one process never meet.
std::atomic<std::uint64_t> temp_name_counter{0};

}  // namespace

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
  for (std::size_t i = 0; i < set.tags->size(); ++i) {
    if ((*set.tags)[i].size() > kMaxTextBytes) {
      return fmt::format("Thẻ thứ {} vượt quá {} byte", i + 1, kMaxTextBytes);
    }
  }
  return std::nullopt;
}

namespace {

AppError read_failed(const AppError& error) {
  return AppError::other("Đọc tệp thất bại: " + error.detail());
}

// The header of moov with the size it has once udta is replaced by one of new_udta_size bytes.
std::expected<std::string, std::string> patched_moov_header(const MoovUdta& boxes,
                                                            std::uint64_t new_udta_size) {
  const std::uint64_t grown = boxes.moov.size + new_udta_size;
  if (grown < boxes.moov.size || boxes.udta.size > grown) {
    return std::unexpected(std::string("Tràn số khi tính kích thước moov mới"));
  }
  const std::uint64_t new_size = grown - boxes.udta.size;
  std::string header;
  if (boxes.moov.header_size == 16) {
    // A 64-bit size stays one: the field keeps the 1 and the size follows the type.
    be::put_u32(header, 1);
    header += "moov";
    be::put_u64(header, new_size);
  } else if (new_size < kMaxBox32) {
    // Also replaces a size field of 0 (to the end of the file) by the real size.
    be::put_u32(header, static_cast<std::uint32_t>(new_size));
    header += "moov";
  } else {
    return std::unexpected(
        fmt::format("Box at offset {} needs 64-bit size ({}) but uses 32-bit field",
                    boxes.moov.offset, new_size));
  }
  return header;
}

// The new file at temp: the old bytes up to moov, the patched moov header, the old bytes up to
// udta, the new udta, then the old bytes after udta (the rest of moov, to the end of the file).
// The old file is taken and closed on return, before the caller renames the new one over it:
// a system may refuse to replace a file that is open.
platform::OsResult<void> write_new_file(const std::string& temp, const platform::File old,
                                        std::uint64_t old_size, const MoovUdta& boxes,
                                        std::string_view moov_header, std::string_view udta) {
  auto as_write = [](AppError error) { return std::unexpected(platform::OsError{error}); };
  auto out = platform::NewFile::create_like(temp, old);
  if (!out) return as_write(out.error());

  const std::uint64_t after_moov_header = boxes.moov.offset + boxes.moov.header_size;
  const std::uint64_t udta_end = boxes.udta.offset + boxes.udta.size;
  if (auto done = out->append_range(old, 0, boxes.moov.offset); !done) return done;
  if (auto done = out->append(moov_header); !done) return as_write(done.error());
  if (auto done = out->append_range(old, after_moov_header, boxes.udta.offset - after_moov_header);
      !done) {
    return done;
  }
  if (auto done = out->append(udta); !done) return as_write(done.error());
  if (auto done = out->append_range(old, udta_end, old_size - udta_end); !done) return done;
  // On disk before it replaces the file: a crash then leaves the old file or the new one.
  if (auto done = out->sync_and_close(); !done) return as_write(done.error());
  return {};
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

std::optional<AppError> size_limit_breach(const std::string& path, const MetadataEdit& edit) {
  const auto facts = platform::file_facts(path);
  if (!facts) return std::nullopt;
  if (facts->size > kMaxTagFileSize) return AppError::file_too_large(facts->size);
  auto file = platform::File::open_read(path);
  if (!file) return std::nullopt;
  auto udta = read_file_udta(*file, facts->size);
  std::uint64_t old_udta_size = 0;
  ByteSpan old_payload;
  if (udta) {
    old_udta_size = udta->boxes.udta.size;
    old_payload = udta->payload;
  } else if (udta.error().kind() == AppError::Kind::Io ||
             udta.error().message() != box_texts::kNoUdta) {
    return std::nullopt;
  }
  auto built = build_udta_for_edit(old_payload, edit);
  if (!built) return std::nullopt;
  const std::uint64_t new_size = facts->size - old_udta_size + built->box.size();
  if (new_size > kMaxTagFileSize) return AppError::file_too_large(new_size);
  return std::nullopt;
}

Result<RewriteReport> rewrite_tags(const MetadataEdit& edit) {
  const auto facts = platform::file_facts(edit.path);
  if (!facts) return std::unexpected(AppError::other("Tệp không tồn tại: " + edit.path));
  if (auto breach = edit_limit_breach(edit.set)) return std::unexpected(AppError::other(*breach));

  const auto started = std::chrono::steady_clock::now();
  if (facts->size > kMaxTagFileSize) return std::unexpected(AppError::file_too_large(facts->size));
  // The file is read where it lies: box headers on the way to udta and udta itself. The rest is
  // copied into the new file further down.
  auto file = platform::File::open_read_no_links(edit.path);
  if (!file) return std::unexpected(read_failed(file.error()));
  auto udta = read_file_udta(*file, facts->size);
  if (!udta && udta.error().kind() == AppError::Kind::Io) {
    return std::unexpected(read_failed(udta.error()));
  }
  if (!udta) return std::unexpected(udta.error());
  const MoovUdta& boxes = udta->boxes;

  const std::uint64_t moov_end = boxes.moov.offset + boxes.moov.size;
  if (moov_end < facts->size) {
    return std::unexpected(AppError::other(
        fmt::format("Tệp không có moov ở cuối ({} byte sau moov). Cần chạy +faststart trước",
                    facts->size - moov_end)));
  }

  auto built = build_udta_for_edit(udta->payload, edit);
  if (!built) return std::unexpected(AppError::other(built.error()));
  udta->payload = {};  // no longer needed
  auto moov_header = patched_moov_header(boxes, built->box.size());
  if (!moov_header) return std::unexpected(AppError::other(moov_header.error()));
  // The new file must fit the limit as the old one did; checked before anything is copied.
  const std::uint64_t new_size = facts->size - boxes.udta.size + built->box.size();
  if (new_size > kMaxTagFileSize) return std::unexpected(AppError::file_too_large(new_size));

  const std::string temp = temp_path_for(edit.path, "korvel-write");
  if (auto written =
          write_new_file(temp, std::move(*file), facts->size, boxes, *moov_header, built->box);
      !written) {
    (void)platform::remove_file(temp);
    if (written.error().cause == platform::Cause::kSourceRead) {
      return std::unexpected(read_failed(written.error().error));
    }
    return std::unexpected(
        AppError::other("Ghi tệp tạm thất bại: " + written.error().error.detail()));
  }
  if (auto renamed = platform::rename_over(temp, edit.path); !renamed) {
    (void)platform::remove_file(temp);
    return std::unexpected(
        AppError::other("Hoàn tất ghi tệp thất bại: " + renamed.error().detail()));
  }
  const std::uint64_t duration_ms = elapsed_ms(started);
  // The rename is on disk once the folder is. The file is replaced whatever this answers.
  (void)platform::sync_folder(path_folder(edit.path).value_or(""));

  return RewriteReport{edit.path, duration_ms, built->item_count, built->entry_count};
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
  if (!file) return reread_failed(file.error());
  StandardFields current;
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
    const auto member = std::get<std::optional<std::string> StandardFields::*>(b.member);
    compare_text(out, b.field, set.*member, current.*member);
  }
  compare_text(out, "rating", decimal(set.rating), decimal(current.rating));
  compare_text(out, "beats_per_minute", decimal(set.beats_per_minute),
               decimal(current.beats_per_minute));
  compare_text(out, "part_of_set", disc_text(set.part_of_set), disc_text(current.part_of_set));
  compare_text(out, "tags", tags_text(set.tags), tags_text(current.tags));
  for (const std::string& name : clear) {
    if (auto index = StandardFields::field_index(name); index && holds(current, *index)) {
      out.push_back({"clear:" + name, std::nullopt, std::string("<still present>")});
    }
  }
  return out;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - since)
                                        .count());
}

std::string temp_path_for(std::string_view path, std::string_view prefix) {
  const std::string name = path_file_name(path);
  const std::string folder = path_folder(path).value_or(".");
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t nanos =
      since_1970.count() < 0
          ? 0
          : std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() % 1000000000;
  const std::uint64_t counter = temp_name_counter.fetch_add(1, std::memory_order_relaxed);
  const std::string tail =
      fmt::format(".{}-{}-{}-{}.tmp", prefix, platform::current_process_id(), nanos, counter);
  return join_path(folder, name_with_fitting_tail(name, tail));
}

}  // namespace korvel
