#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace korvel::platform {

std::string system_error_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

AppError os_error(int code) {
  return AppError::io_text(system_error_text(code));
}

AppError short_read_error() {
  return os_error(EIO);
}

AppError out_of_memory_error() {
  return os_error(ENOMEM);
}

AppError is_a_folder_error() {
  return os_error(EISDIR);
}

OsError os_failure(int code) {
  Cause cause = Cause::kOther;
  if (code == EEXIST) cause = Cause::kExists;
  if (code == ELOOP || code == ENOTDIR) cause = Cause::kLinkInPath;
  return {os_error(code), cause};
}

}  // namespace korvel::platform
