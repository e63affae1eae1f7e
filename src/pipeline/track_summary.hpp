#pragma once
// What the tracks of a movie are, in a few numbers per track: the handler type, the media
// duration and the number of samples. Read from box headers and a few fields at known
// positions, never from the media data, so that a remuxed file can be checked against its
// source before it replaces it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.hpp"

namespace korvel {

struct TrackSummary {
  // Each is nothing when its box is missing or too short to hold the field.
  std::optional<std::string> handler_type;    // hdlr: "vide", "soun", "text", ...
  std::optional<std::uint32_t> timescale;     // mdhd
  std::optional<std::uint64_t> duration;      // mdhd, in timescale units
  std::optional<std::uint64_t> sample_count;  // stsz or stz2

  bool operator==(const TrackSummary&) const = default;
};

struct MovieSummary {
  std::vector<TrackSummary> tracks;  // in the order of the trak boxes
  // moov holds mvex: the samples lie in movie fragments, and the sample tables of moov do not
  // count them.
  bool fragmented = false;
};

// The tracks of the first moov of the file (the one a demuxer reads). Fails with an "io" error
// when the file cannot be read, and with an "other" error when it has no moov or one whose
// children cannot all be stepped over.
FileResult<MovieSummary> read_movie_summary(const std::string& path);

// True when `after` holds the same tracks as `before`, in any order: the same handler types,
// sample counts and durations (within one tick of the coarser of the two timescales,
// since a remux may move a track to a finer timescale). A field unknown on either side fails
// the comparison. For fragmented input only the handler types are compared, the rest being
// outside moov.
bool same_tracks(const MovieSummary& before, const MovieSummary& after);

}  // namespace korvel
