/*
 * Turns operating-system error codes into AppErrors of kind "io" whose text comes from the system;
 * the named failures reuse fixed errno values.
 */
#include "io_error.hpp"

#include <cerrno>

namespace korvel {

AppError to_app_error(const platform::OsError& failure) {
  return io_error(failure.code);
}

AppError io_error(int code) {
  return AppError::io_text(platform::system_error_text(code));
}

AppError short_read_error() {
  return io_error(EIO);
}

AppError out_of_memory_error() {
  return io_error(ENOMEM);
}

AppError is_a_folder_error() {
  return io_error(EISDIR);
}

}  // namespace korvel
