#include "pipeline/track_summary.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "pipeline/be.hpp"
#include "pipeline/box_utils.hpp"
#include "platform/file.hpp"

namespace korvel {

namespace {

struct Span {
  std::uint64_t begin = 0;  // first byte of the payload
  std::uint64_t end = 0;    // one past the last byte of the box
};

Span payload_of(const Box& box) {
  return {box.payload_offset(), box.offset + box.size};
}

// The boxes in [range.begin, range.end): size 0 runs to the end of the range, size 1 has a
// 64-bit size after the type; a header that does not fit, a size below its header, a box past
// the range or a failed read ends the walk. With `whole` the walk is strict, as inside moov,
// where size 0 is no size at all (kContainerWalk): it stops there too, and `*whole` tells
// whether it stepped over everything but a tail too short to hold a box.
std::vector<Box> children(const platform::File& file, Span range, bool* whole = nullptr) {
  constexpr WalkRules kLenient{SizeRule::kExtended, Smallest::kHeader, AtEdge::kStop,
                               AtEdge::kStop};
  std::vector<Box> out;
  auto walked = walk_boxes(file, range.begin, range.end, whole ? kContainerWalk : kLenient,
                           [&](const Box& box) {
                             out.push_back(box);
                             return true;
                           });
  if (whole) *whole = walked && range.end - walked->at < 8;
  return out;
}

std::optional<Span> find(const std::vector<Box>& boxes, std::string_view type) {
  for (const Box& box : boxes) {
    if (box.type.view() == type) return payload_of(box);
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
  if (!file) return std::unexpected(to_app_error(file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(to_app_error(size.error()));

  auto moov = find(children(*file, {0, *size}), "moov");
  if (!moov) return std::unexpected(AppError::other("no moov box"));
  // A box that cannot be stepped over may hide tracks that a summary would then leave out, and a
  // remux that drops them would pass for a faithful one.
  bool whole = false;
  const std::vector<Box> boxes = children(*file, *moov, &whole);
  if (!whole) return std::unexpected(AppError::other("damaged moov box"));
  MovieSummary movie;
  for (const Box& box : boxes) {
    if (box.type == FourCC("trak")) movie.tracks.push_back(summarize_track(*file, payload_of(box)));
    if (box.type == FourCC("mvex")) movie.fragmented = true;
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
