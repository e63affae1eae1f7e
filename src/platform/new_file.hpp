#pragma once
// A file being written from pieces: bytes from memory and ranges of another file, copied in the
// kernel where the system can (copy_file_range) and through a 1 MiB buffer where it cannot, so
// memory does not grow with the file. What is written goes to the disk while the rest is still
// being copied, so the flush at the end has little left to do. Failures carry the system's error
// (platform/os_error.hpp).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/descriptor.hpp"
#include "platform/file.hpp"

namespace korvel::platform {

class NewFile {
 public:
  // Creates path, or truncates what is there, with the permission bits of `like`.
  static OsResult<NewFile> create_like(const std::string& path, const File& like);

  NewFile(NewFile&&) noexcept = default;
  NewFile& operator=(NewFile&&) = delete;

  OsResult<void> append(std::string_view bytes);
  // Appends the length bytes of source that start at offset. A source that ends before them
  // fails as a read. A failed read of source has the cause Cause::kSourceRead.
  OsResult<void> append_range(const File& source, std::uint64_t offset, std::uint64_t length);
  // Flushes the content to disk (fsync) and closes the file; a delayed write error shows here.
  OsResult<void> sync_and_close();

 private:
  explicit NewFile(int fd) : fd_(fd) {}
  OsResult<void> copy_through_buffer(int source, std::uint64_t offset, std::uint64_t length);
  // Counts n more bytes written and hands every whole stretch of them to the disk.
  void wrote(std::uint64_t n);

  UniqueFd fd_;
  bool kernel_copy_ = true;  // false once copy_file_range failed between these files
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t written_ = 0;      // bytes written so far, from the start of the file
  std::uint64_t handed_over_ = 0;  // bytes whose writing to the disk has been started
  bool early_writeback_ = true;    // false where the system does not offer it
};

}  // namespace korvel::platform
