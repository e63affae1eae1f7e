/*
 * Builds byte strings for movie-structure boxes from the box, full_box, hdlr and integer helpers
 * of support/boxes.hpp. Each builder returns a whole box, so callers nest them, as trak() does
 * with tkhd, mdia, minf, stbl and stsd. Full boxes carry the version in the top byte of full_box's
 * version-and-flags word. That version decides whether times and durations are written as 32 or 64
 * bits.
 */
#include "support/movie_boxes.hpp"

namespace korvel::test {

namespace {
// The identity transformation matrix of movie and track headers.
Bytes unity_matrix() {
  // Nine 32-bit entries, written in row order.
  return u32(0x00010000) + u32(0) + u32(0) + u32(0) + u32(0x00010000) + u32(0) + u32(0) + u32(0) +
         u32(0x40000000);
}
}  // namespace

Bytes ftyp() {
  return box("ftyp", "isom" + u32(0x200) + "isomiso2avc1mp41");
}

Bytes mvhd(std::uint8_t version, std::uint32_t timescale, std::uint64_t duration) {
  // Version 0 writes only the low 32 bits of duration; version 1 writes all 64.
  Bytes times = version == 0
                    ? u32(0) + u32(0) + u32(timescale) + u32(static_cast<std::uint32_t>(duration))
                    : u64(0) + u64(0) + u32(timescale) + u64(duration);
  Bytes rest =
      u32(0x00010000) + u16(0x0100) + Bytes(10, '\0') + unity_matrix() + Bytes(24, '\0') + u32(2);
  // The version goes into the top byte, so version 1 gives a version-and-flags word of 0x01000000
  // and flags 0.
  return full_box("mvhd", std::uint32_t{version} << 24, times + rest);
}

Bytes tkhd(std::uint8_t version, std::uint32_t track_id, std::uint32_t width,
           std::uint32_t height) {
  // Both layouts put the track ID between the creation and modification times and the duration.
  // Only the widths of these fields differ.
  Bytes head = version == 0 ? u32(0) + u32(0) + u32(track_id) + u32(0) + u32(0)
                            : u64(0) + u64(0) + u32(track_id) + u32(0) + u64(0);
  Bytes rest = Bytes(8, '\0') + u16(0) + u16(0) + u16(0) + u16(0) + unity_matrix() + u32(width) +
               u32(height);
  // The version goes into the top byte and the flags 7 into the low bits.
  return full_box("tkhd", (std::uint32_t{version} << 24) | 7, head + rest);
}

Bytes visual_entry(std::string_view type, std::uint16_t width, std::uint16_t height) {
  Bytes body = Bytes(6, '\0') + u16(1) + u16(0) + u16(0) + Bytes(12, '\0') + u16(width) +
               u16(height) + u32(0x00480000) + u32(0x00480000) + u32(0) + u16(1) + Bytes(32, '\0') +
               u16(0x18) + u16(0xFFFF);
  return box(type, body);
}

Bytes audio_entry() {
  // The rate goes into the high 16 bits, as fixed() does for 48000 in a 32-bit field.
  return box("mp4a", Bytes(6, '\0') + u16(1) + Bytes(8, '\0') + u16(2) + u16(16) + u16(0) + u16(0) +
                         u32(48000u << 16));
}

Bytes stsd(std::initializer_list<Bytes> entries) {
  // The count always equals the number of entries given, so no stsd built here can disagree with
  // its contents.
  Bytes payload = u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) payload += e;
  return full_box("stsd", 0, payload);
}

Bytes trak(const Bytes& track_header, std::string_view handler,
           std::initializer_list<Bytes> entries) {
  // The media header is version 0 with a timescale of 1000 and a duration of 0, whatever the track
  // header says.
  Bytes mdhd = full_box("mdhd", 0, u32(0) + u32(0) + u32(1000) + u32(0) + u16(0x55C4) + u16(0));
  return box("trak", {track_header, box("mdia", {mdhd, hdlr(handler),
                                                 box("minf", {box("stbl", {stsd(entries)})})})});
}

}  // namespace korvel::test
