#pragma once
// boxlister's own reader of box headers and big-endian numbers. The listing reads the file
// through a ByteSource at the positions it needs, a header or a preview at a time, so the
// bytes it holds stay few whatever the file's size. Every read is checked against the range
// it is made in: nothing here ever looks past the end of the data.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvel::boxlister {

using Bytes = std::span<const std::uint8_t>;

// True when `len` bytes from `pos` lie within [.., end]; exact, without overflow.
constexpr bool fits(std::uint64_t pos, std::uint64_t len, std::uint64_t end) {
  return pos <= end && len <= end - pos;
}

// The bytes being listed, read at positions.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the bytes at [pos, pos + out.size()), which lie within size(). A source
  // whose read fails fills zeros and keeps the failure for its owner to report.
  virtual void read(std::uint64_t pos, std::span<std::uint8_t> out) const = 0;
};

// Bytes already in memory.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(Bytes bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t pos, std::span<std::uint8_t> out) const override;

 private:
  Bytes bytes_;
};

// A range of a source, [start, start + size()), read with positions counted from its start.
// Reads that do not lie wholly within it give zeros or nothing, as the comments say.
class Region {
 public:
  // The whole source.
  explicit Region(const ByteSource& source) : Region(source, 0, source.size()) {}

  std::uint64_t size() const { return length_; }
  // The part [pos, pos + len); both are clamped to this region.
  Region sub(std::uint64_t pos, std::uint64_t len) const;
  // The part from `pos` to the region's end.
  Region from(std::uint64_t pos) const { return sub(pos, length_); }
  // The bytes [pos, pos + len), clamped to this region; all of its bytes.
  std::vector<std::uint8_t> bytes(std::uint64_t pos, std::uint64_t len) const;
  std::vector<std::uint8_t> bytes() const { return bytes(0, length_); }
  // Fills `out` from `pos` when all of it lies within the region; false (and zeros) otherwise.
  bool read(std::uint64_t pos, std::span<std::uint8_t> out) const;

  // The unsigned number at `pos`; 0 when it does not lie wholly within the region.
  std::uint32_t u32_be(std::uint64_t pos) const;
  std::uint16_t u16_be(std::uint64_t pos) const;
  std::uint64_t u64_be(std::uint64_t pos) const;
  std::uint64_t u64_le(std::uint64_t pos) const;

 private:
  Region(const ByteSource& source, std::uint64_t start, std::uint64_t length)
      : source_(&source), start_(start), length_(length) {}

  const ByteSource* source_;
  std::uint64_t start_;
  std::uint64_t length_;
};

struct BoxHeader {
  std::uint64_t size = 0;        // the whole box, header included
  std::uint64_t header_len = 8;  // 8, or 16 when the size is the 64-bit one
};

// The header of the box at `pos`. Size field 0: the box runs to the end of the data;
// size field 1: the 64-bit size follows the type. A header the data cannot hold (fewer than
// 8 bytes, or a 64-bit size cut off by the end of the file) comes back with a size below its
// header length, so every caller treats it as a box smaller than its header.
BoxHeader read_box_header(const Region& data, std::uint64_t pos);

// The type of the box at `pos` as text: 0x20..0x7E stand for themselves, 0xA9 is "@",
// anything else "?". All type comparisons are made on this text.
std::string fourcc_text(const Region& data, std::uint64_t pos);

}  // namespace korvel::boxlister
