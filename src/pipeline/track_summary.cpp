#include "pipeline/track_summary.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "pipeline/be.hpp"
#include "platform/file.hpp"

namespace korvel {

namespace {

struct Span {
  std::uint64_t begin = 0;  // first byte of the payload
  std::uint64_t end = 0;    // one past the last byte of the box
};

struct Child {
  std::string type;
  Span payload;
};

// The boxes in [range.begin, range.end): size 0 runs to the end of the range, size 1 has a
// 64-bit size after the type. The walk stops at a header that does not fit, a size below its
// header or a box that runs past the range. With `whole` the walk is strict, as inside moov,
// where size 0 is no size at all: it stops there too, and `*whole` tells whether it stepped over
// everything but a tail too short to hold a box.
std::vector<Child> children(const platform::File& file, Span range, bool* whole = nullptr) {
  std::vector<Child> out;
  std::uint64_t position = range.begin;
  while (range.end >= 8 && position <= range.end - 8) {
    std::array<std::uint8_t, 8> header{};
    if (!platform::read_exact(file, position, header)) break;
    std::uint64_t size = be::u32(header.data());
    std::uint64_t header_length = 8;
    if (size == 1) {
      std::array<std::uint8_t, 8> large{};
      if (position + 16 > range.end || !platform::read_exact(file, position + 8, large)) break;
      size = be::u64(large.data());
      header_length = 16;
    } else if (size == 0) {
      if (whole) break;
      size = range.end - position;
    }
    if (size < header_length || size > range.end - position) break;
    out.push_back({std::string(reinterpret_cast<const char*>(header.data() + 4), 4),
                   {position + header_length, position + size}});
    position += size;
  }
  if (whole) *whole = range.end - position < 8;
  return out;
}

std::optional<Span> find(const std::vector<Child>& boxes, std::string_view type) {
  for (const Child& box : boxes) {
    if (box.type == type) return box.payload;
  }
  return std::nullopt;
}

// `count` bytes at `offset` inside the payload, when the payload holds them.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> field(const platform::File& file, Span payload,
                                                 std::uint64_t offset) {
  if (payload.end - payload.begin < offset + N) return std::nullopt;
  std::array<std::uint8_t, N> bytes{};
  if (!platform::read_exact(file, payload.begin + offset, bytes)) return std::nullopt;
  return bytes;
}

TrackSummary summarize_track(const platform::File& file, Span trak) {
  TrackSummary track;
  auto mdia = find(children(file, trak), "mdia");
  if (!mdia) return track;
  const auto mdia_children = children(file, *mdia);

  // hdlr: version and flags, pre_defined, then the handler type.
  if (auto hdlr = find(mdia_children, "hdlr")) {
    if (auto type = field<4>(file, *hdlr, 8)) {
      track.handler_type = std::string(reinterpret_cast<const char*>(type->data()), 4);
    }
  }
  // mdhd: version 1 has 64-bit times and duration, version 0 32-bit ones.
  if (auto mdhd = find(mdia_children, "mdhd")) {
    if (auto version = field<1>(file, *mdhd, 0)) {
      if ((*version)[0] == 1) {
        if (auto v = field<12>(file, *mdhd, 20)) {
          track.timescale = be::u32(v->data());
          track.duration = be::u64(v->data() + 4);
        }
      } else if (auto v = field<8>(file, *mdhd, 12)) {
        track.timescale = be::u32(v->data());
        track.duration = be::u32(v->data() + 4);
      }
    }
  }
  // stsz and stz2 both keep the sample count 8 bytes into their payload.
  if (auto minf = find(mdia_children, "minf")) {
    if (auto stbl = find(children(file, *minf), "stbl")) {
      const auto tables = children(file, *stbl);
      auto sizes = find(tables, "stsz");
      if (!sizes) sizes = find(tables, "stz2");
      if (sizes) {
        if (auto count = field<4>(file, *sizes, 8)) track.sample_count = be::u32(count->data());
      }
    }
  }
  return track;
}

bool same_duration(const TrackSummary& a, const TrackSummary& b) {
  if (!a.timescale || !b.timescale || !a.duration || !b.duration) return false;
  if (*a.timescale == 0 || *b.timescale == 0) {
    return *a.timescale == *b.timescale && *a.duration == *b.duration;
  }
  // |da/ta - db/tb| <= 1/min(ta, tb)  <=>  |da*tb - db*ta| <= max(ta, tb), in 128 bits.
  __extension__ using Wide = unsigned __int128;
  const Wide left = Wide{*a.duration} * *b.timescale;
  const Wide right = Wide{*b.duration} * *a.timescale;
  const Wide difference = left > right ? left - right : right - left;
  return difference <= Wide{std::max(*a.timescale, *b.timescale)};
}

}  // namespace

Result<MovieSummary> read_movie_summary(const std::string& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(AppError::io(file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(AppError::io(size.error()));

  auto moov = find(children(*file, {0, *size}), "moov");
  if (!moov) return std::unexpected(AppError::other("no moov box"));
  // A box that cannot be stepped over may hide tracks that a summary would then leave out, and a
  // remux that drops them would pass for a faithful one.
  bool whole = false;
  const std::vector<Child> boxes = children(*file, *moov, &whole);
  if (!whole) return std::unexpected(AppError::other("damaged moov box"));
  MovieSummary movie;
  for (const Child& box : boxes) {
    if (box.type == "trak") movie.tracks.push_back(summarize_track(*file, box.payload));
    if (box.type == "mvex") movie.fragmented = true;
  }
  return movie;
}

bool same_tracks(const MovieSummary& before, const MovieSummary& after) {
  if (before.tracks.size() != after.tracks.size()) return false;
  const auto same = [&](const TrackSummary& a, const TrackSummary& b) {
    if (!a.handler_type || a.handler_type != b.handler_type) return false;
    if (before.fragmented) return true;
    return a.sample_count && a.sample_count == b.sample_count && same_duration(a, b);
  };
  // A remux may put the tracks in another order (video first, then audio), so each track of
  // `before` is paired with one not yet paired in `after`.
  std::vector<bool> paired(after.tracks.size(), false);
  for (const TrackSummary& a : before.tracks) {
    bool found = false;
    for (std::size_t i = 0; i < after.tracks.size() && !found; ++i) {
      if (!paired[i] && same(a, after.tracks[i])) paired[i] = found = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace korvel
