#pragma once
// The remux step of an update: FFmpeg copies the streams of the working file into a fresh MP4
// beside it (moov after the media data, as its muxer writes it), so that the in-place tag
// rewrite can work on the result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

struct NormalizedFile {
  std::string temp_path;  // the remux output, flushed to disk, not yet moved anywhere
  std::uint64_t duration_ms = 0;
};

// FFmpeg's arguments for a stream copy of `input` into the MP4 file `output`.
std::vector<std::string> normalize_arguments(const std::string& input, const std::string& output);

// Remuxes the working file into its "korvel-normalize" temporary file. Nothing when the file or
// FFmpeg is missing, FFmpeg cannot start or fails, leaves no output or an empty one, or the
// output does not hold the same tracks as the input (FFmpeg may drop a stream it cannot read
// and still succeed). A failed remux leaves no temporary file behind; why it failed is not
// reported.
std::optional<NormalizedFile> normalize_file(const std::string& working_path,
                                             const std::string& ffmpeg_path);

}  // namespace korvel
