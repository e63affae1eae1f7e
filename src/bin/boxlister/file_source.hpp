#pragma once
// The file being listed, read at positions through a small window: the bytes held stay the
// same whatever the file's size.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "boxlister/box_reader.hpp"

namespace korvel::boxlister {

class FileSource final : public ByteSource {
 public:
  // Opens a regular file for reading. Anything else is refused at once, without waiting for a
  // writer or reading a byte: a folder with EISDIR, a pipe, socket or device with EINVAL. The
  // error is an errno value.
  static std::expected<FileSource, int> open(const std::string& path);

  FileSource(FileSource&& other) noexcept;
  FileSource& operator=(FileSource&&) = delete;
  ~FileSource() override;

  // The file's size when it was opened.
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t pos, std::span<std::uint8_t> out) const override;
  // The errno value of the first read that failed (EIO for a file that has shrunk since it was
  // opened), or 0. The listing made from a failed read is not to be shown.
  int failure() const { return failure_; }

 private:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  bool read_exactly(std::uint64_t pos, std::span<std::uint8_t> out) const;

  int fd_;
  std::uint64_t size_;
  // The last window read: headers that follow one another are served from it.
  mutable std::vector<std::uint8_t> window_;
  mutable std::uint64_t window_pos_ = 0;
  mutable int failure_ = 0;
};

// "<system message> (os error N)" for an errno value.
std::string system_error_text(int code);

}  // namespace korvel::boxlister
