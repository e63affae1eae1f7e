/*
 * ReadAheadFile answers small positioned reads from two 16 KiB chunks and refetches the least
 * recently used chunk on a miss; reads of a chunk or more, or at or past the length, go straight
 * to the file. BufferedReader reads forward from a seekable position. It refills its own 8 KiB
 * buffer from the file, or, when built on a ReadAheadFile, points into that source's chunk through
 * view(). Each counts what it fetches.
 */
#include "pipeline/buffered_reader.hpp"

#include "io_error.hpp"

#include <algorithm>
#include <cstring>

namespace korvel {

ReadAheadFile::ReadAheadFile(const platform::File& file, std::uint64_t length)
    : file_(file), length_(length) {}

Result<std::span<const std::uint8_t>> ReadAheadFile::held(std::uint64_t offset,
                                                          std::size_t size) const {
  for (Chunk& chunk : chunks_) {
    // Skips empty chunks and chunks that do not cover offset, comparing the distance from start so
    // nothing overflows.
    if (chunk.size == 0 || offset < chunk.start || offset - chunk.start >= chunk.size) continue;
    const auto at = static_cast<std::size_t>(offset - chunk.start);
    const std::size_t n = chunk.size - at;
    // A chunk with too few bytes past offset serves only if the file ended inside it: for a chunk
    // holding 0..16384, a read of 8 bytes at 16380 gives n=4, so unless at_end a new chunk is
    // fetched at 16380.
    if (n < size && !chunk.at_end) continue;
    chunk.used = ++clock_;
    return std::span<const std::uint8_t>(chunk.bytes.data() + at, std::min(n, size));
  }

  // An empty slot still has used 0, so it is filled before any used chunk is evicted.
  Chunk& chunk = *std::min_element(chunks_.begin(), chunks_.end(),
                                   [](const Chunk& a, const Chunk& b) { return a.used < b.used; });
  // As much as the chunk holds, up to the length; what lies past the length only when asked for.
  const std::uint64_t left = offset < length_ ? length_ - offset : 0;
  // A whole chunk capped at the length left, never less than size: offset 100 of a 1000-byte
  // length fetches 900 bytes.
  const auto want =
      std::max(size, static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, left)));
  ++file_reads_;
  auto got = file_.read_at(offset, std::span(chunk.bytes.data(), want));
  if (!got) {
    // Marked empty so the failed chunk is never matched later.
    chunk.size = 0;
    return std::unexpected(to_app_error(got.error()));
  }
  chunk.start = offset;
  chunk.size = *got;
  chunk.at_end = *got < want;
  chunk.used = ++clock_;
  return std::span<const std::uint8_t>(chunk.bytes.data(), std::min(chunk.size, size));
}

Result<std::span<const std::uint8_t>> ReadAheadFile::view(std::uint64_t offset,
                                                          std::size_t size) const {
  if (size == 0) return std::span<const std::uint8_t>();
  return held(offset, std::min(size, kChunkSize));
}

Result<std::size_t> ReadAheadFile::read_at(std::uint64_t offset,
                                           std::span<std::uint8_t> out) const {
  if (out.empty()) return 0;
  if (out.size() >= kChunkSize || offset >= length_) {
    ++file_reads_;
    return app_result(file_.read_at(offset, out));
  }
  auto bytes = held(offset, out.size());
  if (!bytes) return std::unexpected(bytes.error());
  std::memcpy(out.data(), bytes->data(), bytes->size());
  return bytes->size();
}

BufferedReader::BufferedReader(const platform::File& file, std::uint64_t length)
    : file_(file),
      length_(length),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

BufferedReader::BufferedReader(const ReadAheadFile& source)
    : file_(source.file()), source_(&source), length_(source.length()) {}

bool BufferedReader::refill() {
  if (position_ >= length_) return false;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, length_ - position_));
  buffered_ = 0;
  if (source_ != nullptr) {
    // The source's chunk is the buffer: nothing is copied twice.
    auto got = source_->view(position_, want);
    // A failed view ends the read like the end of the file; its error is not kept.
    if (!got || got->empty()) return false;
    data_ = got->data();
    buffered_ = got->size();
  } else {
    auto got = file_.read_at(position_, std::span(buffer_.get(), want));
    if (!got || *got == 0) return false;
    data_ = buffer_.get();
    buffered_ = *got;
  }
  buffer_start_ = position_;
  bytes_fetched_ += buffered_;
  return true;
}

bool BufferedReader::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // A seek outside the buffered bytes forces a refill at the new position.
    const bool inside =
        buffered_ > 0 && position_ >= buffer_start_ && position_ - buffer_start_ < buffered_;
    if (!inside && !refill()) return false;
    const auto at = static_cast<std::size_t>(position_ - buffer_start_);
    const std::size_t n = std::min(out.size() - done, buffered_ - at);
    std::memcpy(out.data() + done, data_ + at, n);
    done += n;
    position_ += n;
  }
  return true;
}

}  // namespace korvel
