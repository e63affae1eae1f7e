#include "boxlister/box_reader.hpp"

namespace korvel::boxlister {

namespace {

std::uint64_t read_be(Bytes data, std::uint64_t pos, std::uint64_t width) {
  if (!fits(pos, width, data.size())) return 0;
  std::uint64_t v = 0;
  for (std::uint64_t i = 0; i < width; ++i) v = (v << 8) | data[pos + i];
  return v;
}

}  // namespace

std::uint32_t read_u32_be(Bytes data, std::uint64_t pos) {
  return static_cast<std::uint32_t>(read_be(data, pos, 4));
}

std::uint16_t read_u16_be(Bytes data, std::uint64_t pos) {
  return static_cast<std::uint16_t>(read_be(data, pos, 2));
}

std::uint64_t read_u64_be(Bytes data, std::uint64_t pos) {
  return read_be(data, pos, 8);
}

std::uint64_t read_u64_le(Bytes data, std::uint64_t pos) {
  if (!fits(pos, 8, data.size())) return 0;
  std::uint64_t v = 0;
  for (std::uint64_t i = 8; i-- > 0;) v = (v << 8) | data[pos + i];
  return v;
}

BoxHeader read_box_header(Bytes data, std::uint64_t pos) {
  if (!fits(pos, 8, data.size())) return {.size = 0, .header_len = 8};
  const std::uint32_t size32 = read_u32_be(data, pos);
  if (size32 == 0) return {.size = data.size() - pos, .header_len = 8};
  if (size32 == 1) {
    if (!fits(pos, 16, data.size())) return {.size = 1, .header_len = 16};
    return {.size = read_u64_be(data, pos + 8), .header_len = 16};
  }
  return {.size = size32, .header_len = 8};
}

std::string fourcc_text(Bytes data, std::uint64_t pos) {
  std::string text(4, '?');
  if (!fits(pos, 8, data.size())) return text;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t b = data[pos + 4 + i];
    if (b >= 0x20 && b <= 0x7E) {
      text[i] = static_cast<char>(b);
    } else if (b == 0xA9) {
      text[i] = '@';
    }
  }
  return text;
}

}  // namespace korvel::boxlister
