#pragma once
// The movie-header reader of the read command: duration and video size from the box structure
// of an MP4-family file, read by seeking through a small buffer (media data is never read).

#include <cstdint>
#include <optional>

#include "pipeline/buffered_reader.hpp"
#include "platform/file.hpp"

namespace korvel {

struct MovieFacts {
  std::optional<std::uint64_t> duration_ms;    // null when the movie header cannot give it
  std::optional<std::uint32_t> width, height;  // null without a video track

  bool operator==(const MovieFacts&) const = default;
};

// Reads the facts of file, whose length is length. nullopt when the file is no readable
// movie: no top-level ftyp or moov, a top-level box larger than the file, a track ID of 0, a
// read error, or a malformed box among those it parses (ftyp, moov and what it needs inside,
// moof, emsg).
std::optional<MovieFacts> read_movie_header(const platform::File& file, std::uint64_t length);

// The same over a reader positioned anywhere; the walk starts at offset 0.
std::optional<MovieFacts> read_movie_header(BufferedReader& in);

}  // namespace korvel
