#pragma once
// Big-endian (and the few little-endian) integer reads and writes used by every box codec.
// Callers check bounds first; these helpers only assemble bytes.

#include <cstdint>
#include <string>

namespace korvel::be {

inline std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t u32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
inline std::uint64_t u64(const std::uint8_t* p) {
  return (std::uint64_t{u32(p)} << 32) | u32(p + 4);
}
inline std::uint64_t u64_le(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Appending writers for building boxes in a byte string.
inline void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
inline void put_u32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
}
inline void put_u64(std::string& out, std::uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
}
inline void put_u64_le(std::string& out, std::uint64_t v) {
  for (int s = 0; s < 64; s += 8) out.push_back(static_cast<char>(v >> s));
}
// Overwrites in place (size patches).
inline void set_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void set_u64(std::uint8_t* p, std::uint64_t v) {
  set_u32(p, static_cast<std::uint32_t>(v >> 32));
  set_u32(p + 4, static_cast<std::uint32_t>(v));
}

}  // namespace korvel::be
