/*
 * Thin wrappers over close, write and pwrite for UniqueFd and the whole-buffer writers. Each
 * retries on EINTR and hands back the errno of the first other failure.
 */
#include "platform/descriptor.hpp"

#include <cerrno>
#include <cstdint>

#include <unistd.h>

namespace korvel::platform {

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::expected<void, int> UniqueFd::close() {
  const int fd = release();
  // release runs first, so the object is empty whatever close answers. EINTR counts as closed, and
  // an already empty UniqueFd reports EBADF from close(-1).
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno);
  return {};
}

std::expected<void, int> write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, int> write_all_at(int fd, const void* data, std::size_t size,
                                      std::uint64_t at) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // `at` grows by each partial count, so the next piece lands right after the last one.
    const ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return {};
}

}  // namespace korvel::platform
