#pragma once
// Reading a file's boxes with few reads: a read-ahead byte source that serves the small reads
// of a box walk from chunks fetched whole, and a forward reader with a small buffer on top of a
// file or of such a source. Box headers and the few small boxes a walk needs are read through
// them; everything else is passed over by seeking, never read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "error.hpp"
#include "platform/file.hpp"

namespace korvel {

// A file as a byte source (the read_at of platform::File) that reads ahead. A read that lies in
// a chunk fetched before is copied from it; any other read smaller than a chunk fetches the
// chunk that starts where it does (up to the file's length); a larger one goes to the file
// as it is. A walk over box headers reads at two places, the start of the file and the movie
// box, so two chunks are kept and the one used longest ago makes room. The bytes are those of
// the moment each chunk was fetched. The chunks are part of the object (32 KiB), which is meant
// to live on the stack of the one read it serves.
class ReadAheadFile {
 public:
  static constexpr std::size_t kChunkSize = 16 * 1024;

  // Reads file up to length (the file's length as the caller queried it).
  ReadAheadFile(const platform::File& file, std::uint64_t length);

  const platform::File& file() const { return file_; }
  std::uint64_t length() const { return length_; }

  // Fills out from offset and answers the count read, short only where the file ends, or why a
  // read failed.
  FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

  // The bytes from offset on, up to size of them (size at most kChunkSize), as held in a chunk:
  // short only where the file ends. Valid until the next read of this source.
  FileResult<std::span<const std::uint8_t>> view(std::uint64_t offset, std::size_t size) const;

  // Reads asked of the file so far.
  std::uint64_t file_reads() const { return file_reads_; }

 private:
  // Held in place: a read of many files makes no allocation per file.
  struct Chunk {
    std::array<std::uint8_t, kChunkSize> bytes;
    std::uint64_t start = 0;
    std::size_t size = 0;    // bytes held; 0 when the chunk holds nothing
    bool at_end = false;     // the file ended before the chunk was full
    std::uint64_t used = 0;  // when it last served a read
  };

  // The held bytes from offset on, fetching the chunk that starts there when no chunk holds
  // size of them (size at most kChunkSize).
  FileResult<std::span<const std::uint8_t>> held(std::uint64_t offset, std::size_t size) const;

  const platform::File& file_;
  std::uint64_t length_;
  mutable std::array<Chunk, 2> chunks_;
  mutable std::uint64_t clock_ = 0;
  mutable std::uint64_t file_reads_ = 0;
};

class BufferedReader {
 public:
  static constexpr std::size_t kBufferSize = 8 * 1024;

  // Reads file up to length (the file's length as the caller queried it), from offset 0.
  BufferedReader(const platform::File& file, std::uint64_t length);
  // The same through a read-ahead source, up to its length: what another walk fetched through
  // it is not read again.
  explicit BufferedReader(const ReadAheadFile& source);

  std::uint64_t length() const { return length_; }
  std::uint64_t position() const { return position_; }
  // Moves the position; nothing is read until the next read.
  void seek(std::uint64_t position) { position_ = position; }

  // Fills out from the position and moves past it. False when the bytes cannot all be had: a
  // read error, or the end of the file (length, or the file itself when it is shorter) first.
  [[nodiscard]] bool read(std::span<std::uint8_t> out);

  // As a byte source (box_utils.hpp): seeks to offset and fills out; answers out's size, or 0
  // when the bytes cannot all be had.
  FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
    seek(offset);
    return read(out) ? out.size() : 0;
  }

  // Bytes fetched from the file (or the source) so far (what passing over by seeking saves).
  std::uint64_t bytes_fetched() const { return bytes_fetched_; }

 private:
  bool refill();

  const platform::File& file_;
  const ReadAheadFile* source_ = nullptr;  // read through it when set
  std::uint64_t length_;
  std::uint64_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;  // for reads from the file itself
  const std::uint8_t* data_ = nullptr;      // the bytes buffered: in buffer_, or in the source
  std::uint64_t buffer_start_ = 0;          // file offset of data_[0]
  std::size_t buffered_ = 0;                // valid bytes at data_
  std::uint64_t bytes_fetched_ = 0;
};

}  // namespace korvel
