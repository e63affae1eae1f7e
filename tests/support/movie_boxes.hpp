#pragma once
// Builders for the movie structure in tests: movie header, tracks and their sample entries,
// e.g. concat({ftyp(), box("moov", {mvhd(0, 1000, 5000), trak(tkhd(0, 1, fixed(640),
// fixed(480)), "vide", {visual_entry("avc1", 640, 480)})})}).

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "support/boxes.hpp"

namespace korvel::test {

// A whole number as a 16.16 fixed-point value.
constexpr std::uint32_t fixed(std::uint16_t whole) {
  return std::uint32_t{whole} << 16;
}

// ftyp with the brand "isom" and a few compatible brands.
Bytes ftyp();
// A movie header of version 0 (32-bit duration) or 1 (64-bit), full length.
Bytes mvhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration);
// A track header of version 0 or 1, full length; width and height are 16.16 fixed point.
Bytes tkhd(std::uint8_t version, std::uint32_t track_id, std::uint32_t width, std::uint32_t height);
// A visual sample entry (avc1, hev1, ...) of full length with the given size.
Bytes visual_entry(std::string_view type, std::uint16_t width, std::uint16_t height);
// An mp4a audio sample entry.
Bytes audio_entry();
// stsd with the entry count of the given entries.
Bytes stsd(std::initializer_list<Bytes> entries);
// trak{tkhd, mdia{mdhd, hdlr, minf{stbl{stsd{entries}}}}}.
Bytes trak(const Bytes& track_header, std::string_view handler,
           std::initializer_list<Bytes> entries);

}  // namespace korvel::test
