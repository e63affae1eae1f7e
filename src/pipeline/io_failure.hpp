#pragma once
// Where the system's failures enter the pipeline: platform's OsError becomes a FileError of kind
// Io that carries the system's text ("<system message> (os error N)").

#include <cerrno>
#include <expected>
#include <type_traits>
#include <utility>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

inline FileError io_failure(const platform::OsError& error) {
  return FileError::io(error.text());
}
inline FileError io_failure(FileError error) {
  return error;
}

// A read that got fewer bytes than the file was known to hold: the file shrank under the reader.
inline FileError short_read_failure() {
  return FileError::io(platform::system_error_text(EIO));
}
// A buffer whose size came from a file and that memory cannot hold.
inline FileError out_of_memory_failure() {
  return FileError::io(platform::system_error_text(ENOMEM));
}

// The answer of a platform call, its failure as a FileError.
template <typename T, typename E>
FileResult<T> io_result(std::expected<T, E> answer) {
  if (!answer) return std::unexpected(io_failure(std::move(answer.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*answer);
  }
}

}  // namespace korvel
