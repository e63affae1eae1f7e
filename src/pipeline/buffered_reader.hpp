#pragma once
// A forward reader over a file with a small buffer: box headers and the few small boxes a walk
// needs are read through it, and everything else is passed over by seeking, never read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "error.hpp"
#include "platform/file.hpp"

namespace korvel {

class BufferedReader {
 public:
  static constexpr std::size_t kBufferSize = 8 * 1024;

  // Reads file up to length (the file's length as the caller queried it), from offset 0.
  BufferedReader(const platform::File& file, std::uint64_t length);

  std::uint64_t length() const { return length_; }
  std::uint64_t position() const { return position_; }
  // Moves the position; nothing is read until the next read.
  void seek(std::uint64_t position) { position_ = position; }

  // Fills out from the position and moves past it. False when the bytes cannot all be had: a
  // read error, or the end of the file (length, or the file itself when it is shorter) first.
  [[nodiscard]] bool read(std::span<std::uint8_t> out);

  // As a byte source (box_utils.hpp): seeks to offset and fills out; answers out's size, or 0
  // when the bytes cannot all be had.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    seek(offset);
    return read(out) ? out.size() : 0;
  }

  // Bytes fetched from the file so far (what passing over by seeking saves).
  std::uint64_t bytes_fetched() const { return bytes_fetched_; }

 private:
  bool refill();

  const platform::File& file_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t buffered_ = 0;        // valid bytes in buffer_
  std::uint64_t bytes_fetched_ = 0;
};

}  // namespace korvel
