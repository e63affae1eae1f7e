/*
 * Reads a regular file at positions for the listing and keeps the last 64 KiB window, so
 * neighbouring header reads share one pread. open checks the descriptor with fstat before any byte
 * is read. read answers from the window when the whole request lies in it, reads large requests
 * directly, and otherwise refills the window from the requested position. A failed pread zeroes
 * the output and keeps the first errno in failure_ for the owner to check after listing.
 */
#include "boxlister/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace korvel::boxlister {

namespace {

// Large enough that the headers of a run of small boxes come in one read, small enough to
// cost nothing beside the listing.
constexpr std::size_t kWindow = 64 * 1024;

}  // namespace

std::expected<FileSource, int> FileSource::open(const std::string& path) {
  // Without O_NONBLOCK a pipe would hold the open until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  struct stat st {};
  int refused = 0;
  if (::fstat(fd, &st) != 0) {
    refused = errno;
  } else if (S_ISDIR(st.st_mode)) {
    refused = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    refused = EINVAL;
  }
  if (refused != 0) {
    ::close(fd);
    return std::unexpected(refused);
  }
  // The size is fixed here; a file that shrinks afterwards surfaces as a short pread below.
  return FileSource(fd, static_cast<std::uint64_t>(st.st_size));
}

// The moved-from object gets fd -1, so its destructor does not close the descriptor a second time.
FileSource::FileSource(FileSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      window_(std::move(other.window_)),
      window_pos_(other.window_pos_),
      failure_(other.failure_) {}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::read_exactly(std::uint64_t pos, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // n == 0 means the file ended before the request was met, which is recorded as EIO.
      if (failure_ == 0) failure_ = n < 0 ? errno : EIO;
      std::fill(out.begin(), out.end(), 0);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void FileSource::read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (!fits(pos, out.size(), size_)) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  if (pos >= window_pos_ && fits(pos - window_pos_, out.size(), window_.size())) {
    std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(pos - window_pos_), out.size(),
                out.begin());
    return;
  }
  if (out.size() >= kWindow) {
    read_exactly(pos, out);
    return;
  }
  // The window never runs past the file's size: a 100-byte file read at 90 gets a 10-byte window.
  // The fits check above keeps out.size() within it for the copy below.
  window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos)));
  window_pos_ = pos;
  if (!read_exactly(pos, window_)) {
    // Cleared so that a window that failed to fill is never served to a later read.
    window_.clear();
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  std::copy_n(window_.begin(), out.size(), out.begin());
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace korvel::boxlister
