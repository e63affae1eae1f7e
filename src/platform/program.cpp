/*
 * Reads the running program's executable path and argument list from the proc file system. Each
 * accessor fills a function-local static on its first call, which C++ initialises once even with
 * concurrent callers, and returns a reference to it from then on. A failed path read is kept as
 * that error and is not retried.
 */
#include "platform/program.hpp"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

#include "platform/descriptor.hpp"

namespace korvel::platform {

namespace {

constexpr const char* kExecutableEntry = "/proc/self/exe";
constexpr const char* kArgumentsEntry = "/proc/self/cmdline";

OsResult<std::string> read_program_path() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink(kExecutableEntry, path, sizeof path);
  if (n < 0) return std::unexpected(os_failure(errno, "readlink", kExecutableEntry));
  // readlink adds no NUL and silently cuts a long target, so a result that fills the whole buffer
  // may have been cut and is refused.
  if (static_cast<std::size_t>(n) >= sizeof path) {
    return std::unexpected(os_failure(ENAMETOOLONG, "readlink", kExecutableEntry));
  }
  return std::string(path, static_cast<std::size_t>(n));
}

// The arguments as the kernel keeps them: each one followed by a NUL.
std::vector<std::string> read_program_arguments() {
  std::string all;
  UniqueFd fd(::open(kArgumentsEntry, O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return {};
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file, or a read error other than an interruption, ends the loop and keeps what
    // arrived.
    if (n <= 0) break;
    all.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // A last argument with no NUL after it still counts: "a\0\0b\0" gives "a", "" and "b".
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

const OsResult<std::string>& program_path() {
  static const OsResult<std::string> path = read_program_path();
  return path;
}

const std::vector<std::string>& program_arguments() {
  static const std::vector<std::string> args = read_program_arguments();
  return args;
}

}  // namespace korvel::platform
