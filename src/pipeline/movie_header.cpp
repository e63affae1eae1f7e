#include "pipeline/movie_header.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <span>

#include "pipeline/be.hpp"

namespace korvel {

namespace {

constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(s[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(s[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(s[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(s[3])};
}

constexpr std::uint32_t kFtyp = fourcc("ftyp");
constexpr std::uint32_t kMoov = fourcc("moov");
constexpr std::uint32_t kMoof = fourcc("moof");
constexpr std::uint32_t kEmsg = fourcc("emsg");
constexpr std::uint32_t kMvhd = fourcc("mvhd");
constexpr std::uint32_t kTrak = fourcc("trak");
constexpr std::uint32_t kTkhd = fourcc("tkhd");
constexpr std::uint32_t kMdia = fourcc("mdia");
constexpr std::uint32_t kHdlr = fourcc("hdlr");
constexpr std::uint32_t kMinf = fourcc("minf");
constexpr std::uint32_t kStbl = fourcc("stbl");
constexpr std::uint32_t kStsd = fourcc("stsd");
constexpr std::uint32_t kAvc1 = fourcc("avc1");
constexpr std::uint32_t kVide = fourcc("vide");
constexpr std::uint32_t kMfhd = fourcc("mfhd");
constexpr std::uint32_t kTraf = fourcc("traf");
constexpr std::uint32_t kTfhd = fourcc("tfhd");
constexpr std::uint32_t kTfdt = fourcc("tfdt");
constexpr std::uint32_t kTrun = fourcc("trun");

struct BoxHeader {
  std::uint32_t type = 0;
  std::uint64_t start = 0;
  std::uint64_t size = 0;  // the whole box, header included
  std::uint32_t header_size = 8;

  std::uint64_t body_start() const { return start + header_size; }
  std::uint64_t body_size() const { return size - header_size; }
  std::uint64_t end() const { return start + size; }
};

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
  std::optional<std::uint32_t> handler;
  std::optional<EntrySize> avc1;
};

struct Movie {
  MovieHeader header;
  std::optional<Track> video;  // the first track with handler "vide"
};

// Reads the header at the position: a 32-bit size and the type, then a 64-bit size when the
// 32-bit one is 1. The size is not checked here: the top level and the children each have
// their own bounds.
std::optional<BoxHeader> read_box_header(BufferedReader& in) {
  std::array<std::uint8_t, 8> b{};
  BoxHeader h;
  h.start = in.position();
  if (!in.read(b)) return std::nullopt;
  h.size = be::u32(b.data());
  h.type = be::u32(b.data() + 4);
  if (h.size == 1) {
    if (!in.read(b)) return std::nullopt;
    h.size = be::u64(b.data());
    h.header_size = 16;
  }
  return h;
}

// The header of a child box at pos in a body that ends at end (pos <= end): the child must
// hold at least its own header and lie inside the body. Size 0 has no meaning inside a box.
std::optional<BoxHeader> read_child_header(BufferedReader& in, std::uint64_t pos,
                                           std::uint64_t end) {
  in.seek(pos);
  auto h = read_box_header(in);
  if (!h || h->size < h->header_size || h->size > end - pos) return std::nullopt;
  return h;
}

// Walks the children of a box body, handing each header to visit (which may read the child).
template <typename Visit>
bool walk_children(BufferedReader& in, const BoxHeader& parent, Visit&& visit) {
  std::uint64_t pos = parent.body_start();
  const std::uint64_t end = parent.end();
  while (pos < end) {
    auto child = read_child_header(in, pos, end);
    if (!child || !visit(*child)) return false;
    pos += child->size;
  }
  return true;
}

// Reads the first out.size() bytes of a box's body; false when the body is shorter.
bool read_body(BufferedReader& in, const BoxHeader& box, std::span<std::uint8_t> out) {
  if (box.body_size() < out.size()) return false;
  in.seek(box.body_start());
  return in.read(out);
}

// The fixed fields of a full box that has a version 0 and a version 1 layout: v0_size or
// v1_size bytes of body (version and flags included) go to out. Other versions and shorter
// bodies are malformed. Returns the version.
std::optional<std::uint8_t> read_versioned_fields(BufferedReader& in, const BoxHeader& box,
                                                  std::size_t v0_size, std::size_t v1_size,
                                                  std::span<std::uint8_t> out) {
  if (!read_body(in, box, out.first(4))) return std::nullopt;
  const std::uint8_t version = out[0];
  if (version > 1) return std::nullopt;
  const std::size_t size = version == 0 ? v0_size : v1_size;
  if (box.body_size() < size || !in.read(out.subspan(4, size - 4))) return std::nullopt;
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

bool parse_ftyp(BufferedReader& in, const BoxHeader& box) {
  // Major brand and minor version; the compatible brands follow.
  std::array<std::uint8_t, 8> b{};
  return read_body(in, box, b);
}

std::optional<MovieHeader> parse_mvhd(BufferedReader& in, const BoxHeader& box) {
  // Version 1 widens the two times and the duration to 64 bits.
  std::array<std::uint8_t, 112> b{};
  auto version = read_versioned_fields(in, box, 100, 112, b);
  if (!version) return std::nullopt;
  if (*version == 0) return MovieHeader{be::u32(&b[12]), be::u32(&b[16])};
  return MovieHeader{be::u32(&b[20]), be::u64(&b[24])};
}

std::optional<TrackHeader> parse_tkhd(BufferedReader& in, const BoxHeader& box) {
  // Version 1 widens the two times and the duration to 64 bits, moving what follows by 12.
  std::array<std::uint8_t, 96> b{};
  auto version = read_versioned_fields(in, box, 84, 96, b);
  if (!version) return std::nullopt;
  const std::size_t shift = *version == 0 ? 0 : 12;
  return TrackHeader{be::u32(&b[*version == 0 ? 12 : 20]), be::u32(&b[76 + shift]),
                     be::u32(&b[80 + shift])};
}

std::optional<std::uint32_t> parse_hdlr(BufferedReader& in, const BoxHeader& box) {
  // Version and flags, pre_defined, handler type, three reserved words, then the name.
  std::array<std::uint8_t, 12> b{};
  if (box.body_size() < 24 || !read_body(in, box, b)) return std::nullopt;
  return be::u32(&b[8]);
}

std::optional<EntrySize> parse_visual_entry(BufferedReader& in, const BoxHeader& box) {
  // Sample entry (6 reserved bytes, data reference index), then the visual fields up to the
  // depth and pre_defined words: 78 bytes; width and height sit at 24 and 26.
  std::array<std::uint8_t, 28> b{};
  if (box.body_size() < 78 || !read_body(in, box, b)) return std::nullopt;
  return EntrySize{be::u16(&b[24]), be::u16(&b[26])};
}

bool parse_stsd(BufferedReader& in, const BoxHeader& box, Track& track) {
  // Version and flags, the entry count, then the entries as boxes.
  std::array<std::uint8_t, 8> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint32_t count = be::u32(&b[4]);
  std::uint64_t pos = box.body_start() + 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto entry = read_child_header(in, pos, box.end());
    if (!entry) return false;
    if (entry->type == kAvc1) {
      auto size = parse_visual_entry(in, *entry);
      if (!size) return false;
      if (!track.avc1) track.avc1 = *size;
    }
    pos += entry->size;
  }
  return true;
}

bool parse_stbl(BufferedReader& in, const BoxHeader& box, Track& track) {
  return walk_children(in, box, [&](const BoxHeader& child) {
    return child.type != kStsd || parse_stsd(in, child, track);
  });
}

bool parse_minf(BufferedReader& in, const BoxHeader& box, Track& track) {
  return walk_children(in, box, [&](const BoxHeader& child) {
    return child.type != kStbl || parse_stbl(in, child, track);
  });
}

bool parse_mdia(BufferedReader& in, const BoxHeader& box, Track& track) {
  return walk_children(in, box, [&](const BoxHeader& child) {
    if (child.type == kHdlr) {
      auto handler = parse_hdlr(in, child);
      if (!handler) return false;
      if (!track.handler) track.handler = *handler;
      return true;
    }
    return child.type != kMinf || parse_minf(in, child, track);
  });
}

std::optional<Track> parse_trak(BufferedReader& in, const BoxHeader& box) {
  Track track;
  const bool ok = walk_children(in, box, [&](const BoxHeader& child) {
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

std::optional<Movie> parse_moov(BufferedReader& in, const BoxHeader& box) {
  std::optional<MovieHeader> header;
  std::optional<Track> video;
  const bool ok = walk_children(in, box, [&](const BoxHeader& child) {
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

bool parse_tfhd(BufferedReader& in, const BoxHeader& box) {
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
  return box.body_size() >= need;
}

bool parse_trun(BufferedReader& in, const BoxHeader& box) {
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
  return box.body_size() >= need && box.body_size() - need >= count * per_sample;
}

bool parse_traf(BufferedReader& in, const BoxHeader& box) {
  return walk_children(in, box, [&](const BoxHeader& child) {
    std::array<std::uint8_t, 12> b{};
    switch (child.type) {
      case kTfhd:
        return parse_tfhd(in, child);
      case kTfdt:
        return read_versioned_fields(in, child, 8, 12, b).has_value();
      case kTrun:
        return parse_trun(in, child);
      default:
        return true;
    }
  });
}

bool parse_moof(BufferedReader& in, const BoxHeader& box) {
  return walk_children(in, box, [&](const BoxHeader& child) {
    std::array<std::uint8_t, 8> b{};
    switch (child.type) {
      case kMfhd:
        return read_body(in, child, b);  // version and flags, sequence number
      case kTraf:
        return parse_traf(in, child);
      default:
        return true;
    }
  });
}

bool parse_emsg(BufferedReader& in, const BoxHeader& box) {
  // Version 0: scheme and value strings, then timescale, presentation time delta, duration and
  // ID (16 bytes). Version 1: timescale, 64-bit presentation time, duration and ID (20 bytes),
  // then the two strings. The message data fills the rest.
  std::array<std::uint8_t, 4> b{};
  if (!read_body(in, box, b)) return false;
  const std::uint64_t end = box.end();
  if (b[0] == 0) {
    return skip_c_string(in, end) && skip_c_string(in, end) && end - in.position() >= 16;
  }
  if (b[0] == 1) {
    if (box.body_size() < 24) return false;
    in.seek(box.body_start() + 24);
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
  bool has_ftyp = false;
  std::optional<Movie> movie;
  std::uint64_t pos = 0;
  while (pos < length) {
    in.seek(pos);
    auto box = read_box_header(in);
    if (!box || box->size > length) return std::nullopt;
    // Size 0 runs to the end of the file: the walk ends here, and what it needs came before.
    if (box->size == 0) break;
    if (box->size < box->header_size) return std::nullopt;
    // A box that is passed over may be cut short by the end of the file (an mdat of an
    // unfinished download): the walk ends there. A box that is parsed must lie inside it.
    const bool inside = box->size <= length - pos;
    bool ok = true;
    switch (box->type) {
      case kFtyp:
        ok = inside && parse_ftyp(in, *box);
        has_ftyp = true;
        break;
      case kMoov:
        // The first movie box counts; a later one is passed over.
        if (!movie) {
          movie = inside ? parse_moov(in, *box) : std::nullopt;
          ok = movie.has_value();
        }
        break;
      case kMoof:
        ok = inside && parse_moof(in, *box);
        break;
      case kEmsg:
        ok = inside && parse_emsg(in, *box);
        break;
      default:
        break;
    }
    if (!ok) return std::nullopt;
    if (!inside) break;
    pos += box->size;
  }
  if (!has_ftyp || !movie) return std::nullopt;
  return facts_of(*movie);
}

std::optional<MovieFacts> read_movie_header(const platform::File& file, std::uint64_t length) {
  BufferedReader in(file, length);
  return read_movie_header(in);
}

}  // namespace korvel
