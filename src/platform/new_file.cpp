#include "platform/new_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/no_follow.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
// The bytes one kernel copy moves, and the stretch that is handed to the disk at a time: small
// enough that the disk starts early, large enough that it writes long runs.
constexpr std::size_t kKernelChunk = std::size_t{32} << 20;
constexpr std::uint64_t kWritebackStretch = std::uint64_t{32} << 20;

}  // namespace

OsResult<NewFile> NewFile::create_like(const std::string& path, const File& like) {
  // Through real folders only, and never through a link at the new file's own name.
  auto opened = open_no_links(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!opened) return std::unexpected(os_failure(opened.error(), "create", path));
  NewFile file(opened->release());
  const int fd = file.fd_.get();
  // The new file stands in for `like`: it keeps its permissions. A system that cannot set them
  // (some removable media) keeps its own.
  struct stat st {};
  if (::fstat(like.fd(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  return file;
}

OsResult<void> NewFile::append(std::string_view bytes) {
  if (auto written = write_all(fd_.get(), bytes.data(), bytes.size()); !written) {
    return std::unexpected(os_failure(written.error(), "write"));
  }
  wrote(bytes.size());
  return {};
}

void NewFile::wrote(std::uint64_t n) {
  written_ += n;
  while (early_writeback_ && written_ - handed_over_ >= kWritebackStretch) {
    // Starts writing this stretch and waits for the one before it, so that the disk works while
    // the copy goes on and no more than two stretches wait in memory. Only the final flush
    // makes the file durable: a failure here is a lost head start, and a write error shows again
    // at that flush.
    const auto at = static_cast<off_t>(handed_over_);
    if (::sync_file_range(fd_.get(), at, kWritebackStretch, SYNC_FILE_RANGE_WRITE) != 0) {
      early_writeback_ = false;
      break;
    }
    if (handed_over_ >= kWritebackStretch) {
      (void)::sync_file_range(
          fd_.get(), at - static_cast<off_t>(kWritebackStretch), kWritebackStretch,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    handed_over_ += kWritebackStretch;
  }
}

OsResult<void> NewFile::append_range(const File& source, std::uint64_t offset,
                                     std::uint64_t length) {
  auto in = static_cast<off_t>(offset);
  while (length > 0 && kernel_copy_) {
    const ssize_t n = ::copy_file_range(source.fd(), &in, fd_.get(), nullptr,
                                        std::min<std::uint64_t>(length, kKernelChunk), 0);
    if (n > 0) {
      length -= static_cast<std::uint64_t>(n);
      wrote(static_cast<std::uint64_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // Not offered here, failed, or the source ended: the buffered copy goes on from the same
      // place and tells a failed read from a failed write (and an early end from a pseudo file).
      kernel_copy_ = false;
    }
  }
  return copy_through_buffer(source.fd(), static_cast<std::uint64_t>(in), length);
}

OsResult<void> NewFile::copy_through_buffer(int source, std::uint64_t offset,
                                            std::uint64_t length) {
  if (length > 0 && !buffer_) buffer_.reset(new std::uint8_t[kChunk]);
  while (length > 0) {
    const ssize_t n = ::pread(source, buffer_.get(), std::min<std::uint64_t>(length, kChunk),
                              static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError{errno, "read", Cause::kSourceRead});
    }
    // A source that ends early fails as a read (EIO): the file shrank under the copy.
    if (n == 0) return std::unexpected(OsError{EIO, "read", Cause::kSourceRead});
    if (auto written = write_all(fd_.get(), buffer_.get(), static_cast<std::size_t>(n)); !written) {
      return std::unexpected(os_failure(written.error(), "write"));
    }
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
    wrote(static_cast<std::uint64_t>(n));
  }
  return {};
}

OsResult<void> NewFile::sync_and_close() {
  if (::fsync(fd_.get()) != 0) {
    const int code = errno;
    fd_.reset();
    return std::unexpected(os_failure(code, "fsync"));
  }
  return as_os_result(fd_.close(), "close");
}

}  // namespace korvel::platform
