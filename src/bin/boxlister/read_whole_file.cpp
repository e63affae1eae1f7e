/*
 * Reads a whole file into a byte vector through a descriptor owned by a small RAII wrapper. The
 * error side carries the errno of the failed open or read, and interrupted reads are retried.
 */
#include "boxlister/read_whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel::boxlister {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, int> read_whole_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(errno);
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  // The stat size is only a reservation hint. The loop reads until read returns 0, so the result
  // holds whatever the descriptor yields.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  constexpr std::size_t kChunk = 1 << 20;
  std::size_t used = 0;
  for (;;) {
    // Each pass grows the buffer by one 1 MiB chunk to read into; the final resize trims it to the
    // bytes actually read.
    bytes.resize(used + kChunk);
    const ssize_t n = ::read(fd.get(), bytes.data() + used, kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace korvel::boxlister
