#include "pipeline/file_replace.hpp"

#include <atomic>

#include <fmt/format.h>

#include "io_error.hpp"
#include "platform/file_ops.hpp"
#include "platform/new_file.hpp"
#include "platform/process_id.hpp"
#include "text/name_limit.hpp"
#include "text/path_parts.hpp"

namespace korvel {

namespace {

// Raised by every temporary name, so that two names of one process never meet.
std::atomic<std::uint64_t> temp_name_counter{0};

AppError temp_write_failed(const AppError& error) {
  return AppError::other("Ghi tệp tạm thất bại: " + error.detail());
}

AppError rename_failed(const AppError& error) {
  return AppError::other("Hoàn tất ghi tệp thất bại: " + error.detail());
}

// The new file at temp, flushed. The old file is taken and closed on return, before the caller
// renames the new one over it.
Result<void> write_new_file(const std::string& temp, const platform::File old,
                            const FilePlan& plan) {
  auto out = platform::NewFile::create_like(temp, old);
  if (!out) return std::unexpected(temp_write_failed(to_app_error(out.error())));
  for (const FilePiece& piece : plan.pieces) {
    if (const auto* range = std::get_if<OldRange>(&piece)) {
      if (auto done = out->append_range(old, range->offset, range->length); !done) {
        const platform::OsError& e = done.error();
        return std::unexpected(e.cause == platform::Cause::kSourceRead
                                   ? replaced_file_read_failed(to_app_error(e))
                                   : temp_write_failed(to_app_error(e)));
      }
    } else if (auto done = out->append(std::get<std::string>(piece)); !done) {
      return std::unexpected(temp_write_failed(to_app_error(done.error())));
    }
  }
  // On disk before it replaces the file: a crash then leaves the old file or the new one.
  if (auto done = out->sync_and_close(); !done) {
    return std::unexpected(temp_write_failed(to_app_error(done.error())));
  }
  return {};
}

}  // namespace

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

AppError replaced_file_read_failed(const AppError& error) {
  return AppError::other("Đọc tệp thất bại: " + error.detail());
}

Result<std::chrono::steady_clock::time_point> replace_file(const std::string& path,
                                                           platform::File old,
                                                           const FilePlan& plan) {
  const std::string temp = temp_path_for(path, "korvel-write");
  if (auto written = write_new_file(temp, std::move(old), plan); !written) {
    (void)platform::remove_file(temp);
    return std::unexpected(written.error());
  }
  return put_in_place(temp, path);
}

Result<std::chrono::steady_clock::time_point> put_in_place(const std::string& temp,
                                                           const std::string& path) {
  if (auto renamed = platform::rename_over(temp, path); !renamed) {
    (void)platform::remove_file(temp);
    return std::unexpected(rename_failed(to_app_error(renamed.error())));
  }
  const auto replaced_at = std::chrono::steady_clock::now();
  // The rename is on disk once the folder is. The file is replaced whatever this answers.
  (void)platform::sync_folder(path_folder(path).value_or(""));
  return replaced_at;
}

}  // namespace korvel
