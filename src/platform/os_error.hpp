#pragma once
// How the system's failures leave platform/: as an AppError of kind "io" whose text is the
// system's own ("<system message> (os error N)"). The error numbers themselves stay here; the
// few causes a caller must branch on travel as a Cause beside the AppError.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "error.hpp"

namespace korvel::platform {

// "<system message> (os error N)", the text of an operating-system error code.
std::string system_error_text(int code);

// The AppError of an operating-system error code.
AppError os_error(int code);

// A read that got fewer bytes than the file was known to hold: the file shrank under the reader.
AppError short_read_error();

// A buffer whose size came from a file and that memory cannot hold.
AppError out_of_memory_error();

// A folder where a file was wanted.
AppError is_a_folder_error();

// The causes of a failure that a caller above platform/ acts on; every other one is kOther.
enum class Cause {
  kOther,
  kExists,      // the name is taken (an exclusive create or a rename that replaces nothing)
  kLinkInPath,  // a link, or a file in place of a folder, stands in the path
  kSourceRead,  // a copy between files failed reading its source, not writing its target
};

// A failure of an operation whose callers branch on its cause.
struct OsError {
  AppError error;
  Cause cause = Cause::kOther;
};

template <typename T>
using OsResult = std::expected<T, OsError>;

// The OsError of an operating-system error code.
OsError os_failure(int code);

// What platform's implementations, which work with error numbers, hand out.
template <typename T>
Result<T> as_result(std::expected<T, int> r) {
  if (!r) return std::unexpected(os_error(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}
template <typename T>
OsResult<T> as_os_result(std::expected<T, int> r) {
  if (!r) return std::unexpected(os_failure(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace korvel::platform
