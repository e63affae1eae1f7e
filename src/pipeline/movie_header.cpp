#include "pipeline/movie_header.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "pipeline/be.hpp"
#include "pipeline/box_utils.hpp"

namespace korvel {

namespace {

constexpr FourCC kFtyp = FourCC("ftyp");
constexpr FourCC kMoov = FourCC("moov");
constexpr FourCC kMoof = FourCC("moof");
constexpr FourCC kEmsg = FourCC("emsg");
constexpr FourCC kMvhd = FourCC("mvhd");
constexpr FourCC kTrak = FourCC("trak");
constexpr FourCC kTkhd = FourCC("tkhd");
constexpr FourCC kMdia = FourCC("mdia");
constexpr FourCC kHdlr = FourCC("hdlr");
constexpr FourCC kMinf = FourCC("minf");
constexpr FourCC kStbl = FourCC("stbl");
constexpr FourCC kStsd = FourCC("stsd");
constexpr FourCC kAvc1 = FourCC("avc1");
constexpr FourCC kVide = FourCC("vide");
constexpr FourCC kMfhd = FourCC("mfhd");
constexpr FourCC kTraf = FourCC("traf");
constexpr FourCC kTfhd = FourCC("tfhd");
constexpr FourCC kTfdt = FourCC("tfdt");
constexpr FourCC kTrun = FourCC("trun");

struct MovieHeader {
  std::uint32_t timescale = 0;
  std::uint64_t duration = 0;
};

struct TrackHeader {
  std::uint32_t id = 0;
  std::uint32_t width = 0;  // 16.16 fixed point
  std::uint32_t height = 0;
};

struct EntrySize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

struct Track {
  std::optional<TrackHeader> header;
  std::optional<FourCC> handler;
  std::optional<EntrySize> avc1;
};

struct Movie {
  MovieHeader header;
  std::optional<Track> video;  // the first track with handler "vide"
};

std::uint64_t body_size(const Box& box) {
  return box.payload_size();
}
std::uint64_t end_of(const Box& box) {
  return box.offset + box.size;
}

// Walks the children of a box body, handing each box to visit (which may read the child): each
// must hold at least its own header and lie inside the body, size 0 having no meaning inside a
// box (kContainerWalk). True when visit took every child up to the end of the body.
template <typename Visit>
bool walk_children(BufferedReader& in, const Box& parent, Visit&& visit) {
  auto walked = walk_boxes(in, parent.payload_offset(), end_of(parent), kContainerWalk, visit);
  return walked && walked->why == WalkEnd::Why::kEnd;
}

// Reads the first out.size() bytes of a box's body; false when the body is shorter.
bool read_body(BufferedReader& in, const Box& box, std::span<std::uint8_t> out) {
  if (body_size(box) < out.size()) return false;
  in.seek(box.payload_offset());
  return in.read(out);
}

// The fixed fields of a full box that has a version 0 and a version 1 layout: v0_size or
// v1_size bytes of body (version and flags included) go to out. Other versions and shorter
// bodies are malformed. Returns the version.
std::optional<std::uint8_t> read_versioned_fields(BufferedReader& in, const Box& box,
                                                  std::size_t v0_size, std::size_t v1_size,
                                                  std::span<std::uint8_t> out) {
  if (!read_body(in, box, out.first(4))) return std::nullopt;
  const std::uint8_t version = out[0];
  if (version > 1) return std::nullopt;
  const std::size_t size = version == 0 ? v0_size : v1_size;
  if (body_size(box) < size || !in.read(out.subspan(4, size - 4))) return std::nullopt;
  return version;
}

// Passes over a null-terminated string that must end before end.
bool skip_c_string(BufferedReader& in, std::uint64_t end) {
  std::array<std::uint8_t, 64> chunk{};
  while (in.position() < end) {
    const std::uint64_t start = in.position();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - start));
    if (!in.read(std::span(chunk).first(n))) return false;
    const void* zero = std::memchr(chunk.data(), 0, n);
    if (zero != nullptr) {
      in.seek(start +
              static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - chunk.data()) +
              1);
      return true;
    }
  }
  return false;
}

bool parse_ftyp(BufferedReader& in, const Box& box) {
  // Major brand and minor version; the compatible brands follow.
  std::array<std::uint8_t, 8> b{};
  return read_body(in, box, b);
}

std::optional<MovieHeader> parse_mvhd(BufferedReader& in, const Box& box) {
  // Version 1 widens the two times and the duration to 64 bits.
  std::array<std::uint8_t, 112> b{};
  auto version = read_versioned_fields(in, box, 100, 112, b);
  if (!version) return std::nullopt;
  if (*version == 0) return MovieHeader{be::u32(&b[12]), be::u32(&b[16])};
  return MovieHeader{be::u32(&b[20]), be::u64(&b[24])};
}

std::optional<TrackHeader> parse_tkhd(BufferedReader& in, const Box& box) {
  // Version 1 widens the two times and the duration to 64 bits, moving what follows by 12.
  std::array<std::uint8_t, 96> b{};
  auto version = read_versioned_fields(in, box, 84, 96, b);
  if (!version) return std::nullopt;
  const std::size_t shift = *version == 0 ? 0 : 12;
  return TrackHeader{be::u32(&b[*version == 0 ? 12 : 20]), be::u32(&b[76 + shift]),
                     be::u32(&b[80 + shift])};
}

std::optional<FourCC> parse_hdlr(BufferedReader& in, const Box& box) {
  // Version and flags, pre_defined, handler type, three reserved words, then the name.
  std::array<std::uint8_t, 12> b{};
  if (body_size(box) < 24 || !read_body(in, box, b)) return std::nullopt;
  return FourCC::at(&b[8]);
}

std::optional<EntrySize> parse_visual_entry(BufferedReader& in, const Box& box) {
  // Sample entry (6 reserved bytes, data reference index), then the visual fields up to the
  // depth and pre_defined words: 78 bytes; width and height sit at 24 and 26.
  std::array<std::uint8_t, 28> b{};
  if (body_size(box) < 78 || !read_body(in, box, b)) return std::nullopt;
  return EntrySize{be::u16(&b[24]), be::u16(&b[26])};
}

bool parse_stsd(BufferedReader& in, const Box& box, Track& track) {
  // Version and flags, the entry count, then that many entries as boxes, each holding its header
  // and lying inside stsd.
  std::array<std::uint8_t, 8> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint32_t count = be::u32(&b[4]);
  if (count == 0) return true;
  std::uint32_t seen = 0;
  bool ok = true;
  (void)walk_boxes(in, box.payload_offset() + 8, end_of(box), kContainerWalk,
                   [&](const Box& entry) {
                     ++seen;
                     if (entry.type == kAvc1) {
                       auto size = parse_visual_entry(in, entry);
                       if (!size) return ok = false;
                       if (!track.avc1) track.avc1 = *size;
                     }
                     return seen < count;
                   });
  return ok && seen == count;
}

bool parse_stbl(BufferedReader& in, const Box& box, Track& track) {
  return walk_children(in, box, [&](const Box& child) {
    return child.type != kStsd || parse_stsd(in, child, track);
  });
}

bool parse_minf(BufferedReader& in, const Box& box, Track& track) {
  return walk_children(in, box, [&](const Box& child) {
    return child.type != kStbl || parse_stbl(in, child, track);
  });
}

bool parse_mdia(BufferedReader& in, const Box& box, Track& track) {
  return walk_children(in, box, [&](const Box& child) {
    if (child.type == kHdlr) {
      auto handler = parse_hdlr(in, child);
      if (!handler) return false;
      if (!track.handler) track.handler = *handler;
      return true;
    }
    return child.type != kMinf || parse_minf(in, child, track);
  });
}

std::optional<Track> parse_trak(BufferedReader& in, const Box& box) {
  Track track;
  const bool ok = walk_children(in, box, [&](const Box& child) {
    if (child.type == kTkhd) {
      auto header = parse_tkhd(in, child);
      if (!header) return false;
      if (!track.header) track.header = *header;
      return true;
    }
    return child.type != kMdia || parse_mdia(in, child, track);
  });
  // A track without its header has no track ID, which is as unusable as an ID of 0.
  if (!ok || !track.header || track.header->id == 0) return std::nullopt;
  return track;
}

std::optional<Movie> parse_moov(BufferedReader& in, const Box& box) {
  std::optional<MovieHeader> header;
  std::optional<Track> video;
  const bool ok = walk_children(in, box, [&](const Box& child) {
    if (child.type == kMvhd) {
      auto parsed = parse_mvhd(in, child);
      if (!parsed) return false;
      if (!header) header = *parsed;
      return true;
    }
    if (child.type == kTrak) {
      auto track = parse_trak(in, child);
      if (!track) return false;
      if (!video && track->handler == kVide) video = std::move(*track);
      return true;
    }
    return true;
  });
  if (!ok || !header) return std::nullopt;
  return Movie{*header, std::move(video)};
}

bool parse_tfhd(BufferedReader& in, const Box& box) {
  // Version and flags and the track ID, then the optional fields that the flags announce.
  std::array<std::uint8_t, 8> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint32_t flags = be::u32(b.data()) & 0xFFFFFF;
  std::uint64_t need = 8;
  if (flags & 0x01) need += 8;  // base data offset
  if (flags & 0x02) need += 4;  // sample description index
  if (flags & 0x08) need += 4;  // default sample duration
  if (flags & 0x10) need += 4;  // default sample size
  if (flags & 0x20) need += 4;  // default sample flags
  return body_size(box) >= need;
}

bool parse_trun(BufferedReader& in, const Box& box) {
  // Version and flags, the sample count, two optional words, then one record per sample whose
  // fields (duration, size, flags, composition offset) the flags announce.
  std::array<std::uint8_t, 8> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint32_t flags = be::u32(b.data()) & 0xFFFFFF;
  const std::uint64_t count = be::u32(&b[4]);
  std::uint64_t need = 8;
  if (flags & 0x001) need += 4;  // data offset
  if (flags & 0x004) need += 4;  // first sample flags
  std::uint64_t per_sample = 0;
  for (std::uint32_t bit = 0x100; bit <= 0x800; bit <<= 1) {
    if (flags & bit) per_sample += 4;
  }
  // count * per_sample stays below 2^36.
  return body_size(box) >= need && body_size(box) - need >= count * per_sample;
}

bool parse_traf(BufferedReader& in, const Box& box) {
  return walk_children(in, box, [&](const Box& child) {
    std::array<std::uint8_t, 12> b{};
    switch (child.type.value()) {
      case kTfhd.value():
        return parse_tfhd(in, child);
      case kTfdt.value():
        return read_versioned_fields(in, child, 8, 12, b).has_value();
      case kTrun.value():
        return parse_trun(in, child);
      default:
        return true;
    }
  });
}

bool parse_moof(BufferedReader& in, const Box& box) {
  return walk_children(in, box, [&](const Box& child) {
    std::array<std::uint8_t, 8> b{};
    switch (child.type.value()) {
      case kMfhd.value():
        return read_body(in, child, b);  // version and flags, sequence number
      case kTraf.value():
        return parse_traf(in, child);
      default:
        return true;
    }
  });
}

bool parse_emsg(BufferedReader& in, const Box& box) {
  // Version 0: scheme and value strings, then timescale, presentation time delta, duration and
  // ID (16 bytes). Version 1: timescale, 64-bit presentation time, duration and ID (20 bytes),
  // then the two strings. The message data fills the rest.
  std::array<std::uint8_t, 4> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint64_t end = end_of(box);
  if (b[0] == 0) {
    return skip_c_string(in, end) && skip_c_string(in, end) && end - in.position() >= 16;
  }
  if (b[0] == 1) {
    if (body_size(box) < 24) return false;
    in.seek(box.payload_offset() + 24);
    return skip_c_string(in, end) && skip_c_string(in, end);
  }
  return false;
}

MovieFacts facts_of(const Movie& movie) {
  MovieFacts facts;
  const MovieHeader& mvhd = movie.header;
  // A timescale of 0 or a duration whose milliseconds do not fit 64 bits gives no duration.
  if (mvhd.timescale != 0 && mvhd.duration <= std::numeric_limits<std::uint64_t>::max() / 1000) {
    facts.duration_ms = mvhd.duration * 1000 / mvhd.timescale;
  }
  if (movie.video) {
    if (movie.video->avc1) {
      facts.width = movie.video->avc1->width;
      facts.height = movie.video->avc1->height;
    } else {
      // The track header holds 16.16 fixed-point numbers; the integer part is the upper half.
      facts.width = movie.video->header->width >> 16;
      facts.height = movie.video->header->height >> 16;
    }
  }
  return facts;
}

}  // namespace

std::optional<MovieFacts> read_movie_header(BufferedReader& in) {
  const std::uint64_t length = in.length();
  // Both 64-bit and 0 sizes are looked at by the walk itself: size 0 runs to the end of the
  // file, so the walk ends there quietly and what it needs came before; a box below its header
  // fails the file. A box that is passed over may be cut short by the end of the file (an mdat
  // of an unfinished download): the walk ends after it. A box that is parsed must lie inside it.
  constexpr WalkRules kRules{SizeRule::kLarge, Smallest::kHeader, AtEdge::kStop,
                             AtEdge::kVisitThenStop};
  bool has_ftyp = false;
  bool ok = true;
  std::optional<Movie> movie;
  auto walked = walk_boxes(in, 0, length, kRules, [&](const Box& box) {
    if (box.size > length) return ok = false;
    const bool inside = box.size <= length - box.offset;
    switch (box.type.value()) {
      case kFtyp.value():
        ok = inside && parse_ftyp(in, box);
        has_ftyp = true;
        break;
      case kMoov.value():
        // The first movie box counts; a later one is passed over.
        if (!movie) {
          movie = inside ? parse_moov(in, box) : std::nullopt;
          ok = movie.has_value();
        }
        break;
      case kMoof.value():
        ok = inside && parse_moof(in, box);
        break;
      case kEmsg.value():
        ok = inside && parse_emsg(in, box);
        break;
      default:
        break;
    }
    return ok;
  });
  if (!walked || !ok) return std::nullopt;
  using Why = WalkEnd::Why;
  const bool quiet_end = walked->why == Why::kEnd || walked->why == Why::kPastRange ||
                         (walked->why == Why::kSmallBox && walked->box.size == 0);
  if (!quiet_end) return std::nullopt;
  if (!has_ftyp || !movie) return std::nullopt;
  return facts_of(*movie);
}

std::optional<MovieFacts> read_movie_header(const platform::File& file, std::uint64_t length) {
  BufferedReader in(file, length);
  return read_movie_header(in);
}

}  // namespace korvel
