#pragma once
// The system's failures as the program's error: an AppError of kind "io" whose text is the
// system's own ("<system message> (os error N)"). This is where platform's OsError becomes an
// AppError; what was tried stays behind, since the user sees the system's text alone.

#include <expected>
#include <type_traits>
#include <utility>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

AppError to_app_error(const platform::OsError& failure);

// The AppError of an operating-system error code.
AppError io_error(int code);

// A read that got fewer bytes than the file was known to hold: the file shrank under the reader.
AppError short_read_error();

// A buffer whose size came from a file and that memory cannot hold.
AppError out_of_memory_error();

// A folder where a file was wanted.
AppError is_a_folder_error();

// A platform result with its failure made an AppError.
template <typename T>
Result<T> app_result(platform::OsResult<T> r) {
  if (!r) return std::unexpected(to_app_error(r.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

}  // namespace korvel
