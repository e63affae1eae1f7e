/*
 * Builds the OsError values of platform/, choosing the cause from the errno.
 */
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace korvel::platform {

std::string system_error_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

OsError os_failure(int code, std::string_view call, std::string_view path) {
  Cause cause = Cause::kOther;
  if (code == EEXIST) cause = Cause::kExists;
  // A file where a folder should stand yields ENOTDIR, so it counts as a link in the path.
  if (code == ELOOP || code == ENOTDIR) cause = Cause::kLinkInPath;
  std::string what(call);
  if (!path.empty()) {
    what += ' ';
    what += path;
  }
  return {code, std::move(what), cause};
}

}  // namespace korvel::platform
