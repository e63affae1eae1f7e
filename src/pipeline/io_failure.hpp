#pragma once
// Where the system's failures enter the pipeline: an error of platform/ becomes a FileError of
// kind Io that carries the system's text ("<system message> (os error N)").

#include <expected>
#include <type_traits>
#include <utility>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

inline FileError io_failure(const AppError& error) {
  return FileError::io(error.detail());
}
inline FileError io_failure(const platform::OsError& error) {
  return io_failure(error.error);
}
inline FileError io_failure(FileError error) {
  return error;
}

// A read that got fewer bytes than the file was known to hold.
inline FileError short_read_failure() {
  return io_failure(platform::short_read_error());
}
// A buffer whose size came from a file and that memory cannot hold.
inline FileError out_of_memory_failure() {
  return io_failure(platform::out_of_memory_error());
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
