/*
 * Implements boxlister's bounded byte access. Region checks each read against its own length and
 * passes in-range reads to the ByteSource at start_ + pos; MemoryBytes checks against its span the
 * same way. The number readers fetch a fixed-size array and fold it big- or little-endian, and
 * give 0 when the bytes are not all inside the region. read_box_header and fourcc_text build on
 * these to decode one box header at a time.
 */
#include "boxlister/box_reader.hpp"

#include <algorithm>
#include <array>

namespace korvel::boxlister {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> fixed_bytes(const Region& data, std::uint64_t pos) {
  // Value-initialised, so bytes that a source fails to read stay zero.
  std::array<std::uint8_t, N> out{};
  data.read(pos, out);
  return out;
}

template <std::size_t N>
std::uint64_t read_be(const Region& data, std::uint64_t pos) {
  if (!fits(pos, N, data.size())) return 0;
  std::uint64_t v = 0;
  // Big-endian fold; bytes 00 00 01 02 give 0x0102 = 258.
  for (std::uint8_t b : fixed_bytes<N>(data, pos)) v = (v << 8) | b;
  return v;
}

}  // namespace

void MemoryBytes::read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (!fits(pos, out.size(), bytes_.size())) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
}

Region Region::sub(std::uint64_t pos, std::uint64_t len) const {
  // Clamping keeps the sub-range inside this one; with length 10, sub(12, 5) gives pos 10 and
  // length 0.
  pos = std::min(pos, length_);
  return Region(*source_, start_ + pos, std::min(len, length_ - pos));
}

std::vector<std::uint8_t> Region::bytes(std::uint64_t pos, std::uint64_t len) const {
  const Region part = sub(pos, len);
  std::vector<std::uint8_t> out(part.length_);
  if (!out.empty()) source_->read(part.start_, out);
  return out;
}

bool Region::read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (!fits(pos, out.size(), length_)) {
    std::fill(out.begin(), out.end(), 0);
    return false;
  }
  if (!out.empty()) source_->read(start_ + pos, out);
  return true;
}

std::uint32_t Region::u32_be(std::uint64_t pos) const {
  return static_cast<std::uint32_t>(read_be<4>(*this, pos));
}

std::uint16_t Region::u16_be(std::uint64_t pos) const {
  return static_cast<std::uint16_t>(read_be<2>(*this, pos));
}

std::uint64_t Region::u64_be(std::uint64_t pos) const {
  return read_be<8>(*this, pos);
}

std::uint64_t Region::u64_le(std::uint64_t pos) const {
  if (!fits(pos, 8, length_)) return 0;
  const auto b = fixed_bytes<8>(*this, pos);
  std::uint64_t v = 0;
  // Walks from b[7] down to b[0], so the last byte in the file ends up most significant.
  for (std::size_t i = 8; i-- > 0;) v = (v << 8) | b[i];
  return v;
}

BoxHeader read_box_header(const Region& data, std::uint64_t pos) {
  // A size of 0 is below header_len 8, which callers treat as a malformed box.
  if (!fits(pos, 8, data.size())) return {.size = 0, .header_len = 8};
  const std::uint32_t size32 = data.u32_be(pos);
  if (size32 == 0) return {.size = data.size() - pos, .header_len = 8};
  if (size32 == 1) {
    // A size of 1 is below header_len 16, so a truncated 64-bit size also reads as malformed.
    if (!fits(pos, 16, data.size())) return {.size = 1, .header_len = 16};
    return {.size = data.u64_be(pos + 8), .header_len = 16};
  }
  return {.size = size32, .header_len = 8};
}

std::string fourcc_text(const Region& data, std::uint64_t pos) {
  std::string text(4, '?');
  // The type sits at pos+4..pos+8, so the whole 8-byte header must fit; otherwise all four
  // characters stay '?'.
  if (!fits(pos, 8, data.size())) return text;
  const auto type = fixed_bytes<4>(data, pos + 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t b = type[i];
    if (b >= 0x20 && b <= 0x7E) {
      text[i] = static_cast<char>(b);
    } else if (b == 0xA9) {
      text[i] = '@';
    }
  }
  return text;
}

}  // namespace korvel::boxlister
