#pragma once
// Real media fixtures for tests, made with the LGPL FFmpeg in binaries/ (scripts/build-ffmpeg):
// small MP4-family files with an MPEG-4 video and/or AAC audio track, and ffprobe's view of a
// file to check that it still plays after we changed it.
//
//   KORVEL_REQUIRE_MEDIA_TOOLS();
//   ASSERT_TRUE(make_clip(dir.file("clip.mp4"), {.seconds = 1}).has_value());
//   auto streams = ffprobe_streams(dir.file("clip.mp4"));

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvel::test {

// binaries/ffmpeg and binaries/ffprobe in the tests' resource folder.
std::string ffmpeg_path();
std::string ffprobe_path();

// Why fixtures cannot be made here ("binaries/ffmpeg is missing ..."), or nothing when both
// programs are present.
std::optional<std::string> media_tools_missing();

// Skips the current test, with the reason, when the fixtures cannot be made.
#define KORVEL_REQUIRE_MEDIA_TOOLS()                                    \
  do {                                                                  \
    if (auto korvel_missing_ = ::korvel::test::media_tools_missing()) { \
      GTEST_SKIP() << *korvel_missing_;                                 \
    }                                                                   \
  } while (false)

struct ClipOptions {
  double seconds = 1.0;
  bool video = true;      // MPEG-4 Visual, 160x120, 10 frames per second
  bool audio = true;      // AAC-LC, 44.1 kHz mono sine
  bool faststart = true;  // moov before mdat; otherwise mdat comes first
  // Global tags given to the muxer as -metadata key=value (title, artist, comment, ...); the
  // muxer writes them into moov/udta/meta/ilst.
  std::vector<std::pair<std::string, std::string>> tags = {};
  // The mp4 and ipod muxers always write moov/udta (meta with an empty ilst, even with
  // -map_metadata -1). Without tags that udta is removed, so the file has none, unless this
  // keeps it as the muxer wrote it.
  bool keep_muxer_udta = false;
};

// Makes the file; the container follows the extension (.mp4 mp4, .mov QuickTime, .m4v/.m4a/.m4b
// the iPod flavour). Bit-exact: the same options give the same bytes. The error says what failed
// (with FFmpeg's own message).
std::expected<void, std::string> make_clip(const std::string& path, const ClipOptions& options);

// An audio-only audiobook (.m4b expected), moov before mdat, no udta.
std::expected<void, std::string> make_audiobook(const std::string& path, double seconds = 1.0);

struct StreamInfo {
  int index = 0;
  std::string codec_type;            // "video", "audio", ...
  std::string codec_name;            // "mpeg4", "aac", ...
  std::int64_t frames = -1;          // frames the container lists; -1 when it does not say
  std::int64_t decoded_frames = -1;  // frames ffprobe decoded; -1 when it could not count them
  double duration = 0;               // seconds; 0 when unknown
};

// ffprobe's streams of the file, every frame decoded (-count_frames). Fails when ffprobe fails
// or reports any error, so a file that does not open or decode cleanly fails here.
std::expected<std::vector<StreamInfo>, std::string> ffprobe_streams(const std::string& path);

// The types of the boxes at `parents` (e.g. {"moov", "udta"}; empty for the top level) of an
// MP4 byte string, in file order; empty when the path does not exist.
std::vector<std::string> child_box_types(std::string_view bytes,
                                         const std::vector<std::string>& parents);

}  // namespace korvel::test
