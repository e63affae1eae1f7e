#pragma once
// boxlister's own reader of box headers and big-endian numbers. Every read is checked
// against the bytes held: nothing here ever looks past the end of the data.

#include <cstdint>
#include <span>
#include <string>

namespace korvel::boxlister {

using Bytes = std::span<const std::uint8_t>;

struct BoxHeader {
  std::uint64_t size = 0;        // the whole box, header included
  std::uint64_t header_len = 8;  // 8, or 16 when the size is the 64-bit one
};

// True when `len` bytes from `pos` lie within [.., end]; exact, without overflow.
constexpr bool fits(std::uint64_t pos, std::uint64_t len, std::uint64_t end) {
  return pos <= end && len <= end - pos;
}

// The unsigned big-endian number at `pos`; 0 when it does not lie wholly within the data.
std::uint32_t read_u32_be(Bytes data, std::uint64_t pos);
std::uint16_t read_u16_be(Bytes data, std::uint64_t pos);
std::uint64_t read_u64_be(Bytes data, std::uint64_t pos);
std::uint64_t read_u64_le(Bytes data, std::uint64_t pos);

// The header of the box at `pos`. Size field 0: the box runs to the end of the file;
// size field 1: the 64-bit size follows the type. A header the data cannot hold (fewer than
// 8 bytes, or a 64-bit size cut off by the end of the file) comes back with a size below its
// header length, so every caller treats it as a box smaller than its header.
BoxHeader read_box_header(Bytes data, std::uint64_t pos);

// The type of the box at `pos` as text: 0x20..0x7E stand for themselves, 0xA9 is "@",
// anything else "?". All type comparisons are made on this text.
std::string fourcc_text(Bytes data, std::uint64_t pos);

}  // namespace korvel::boxlister
