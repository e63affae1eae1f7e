/*
 * Checks the test fixtures that make small media files by running ffmpeg and then probe them. Each
 * test builds files in a TempDir with make_clip or make_audiobook and reads the bytes back. It
 * compares the box types found at a path, the empty path being the top level, and the streams that
 * ffprobe_streams reports.
 */
#include "support/media.hpp"

#include <gtest/gtest.h>

#include "support/boxes.hpp"

namespace korvel::test {
namespace {

// Joins type and name as "video:mpeg4" so a file's streams compare as one list in probe order.
std::vector<std::string> types_of(const std::vector<StreamInfo>& streams) {
  std::vector<std::string> out;
  for (const StreamInfo& s : streams) out.push_back(s.codec_type + ":" + s.codec_name);
  return out;
}

using Types = std::vector<std::string>;

// Default options put moov ahead of mdat, while faststart false leaves moov last; the .mov case
// has wide where the MP4 cases have free. Only the .mov case sets seconds, and the rest use the
// default length.
TEST(MediaFixtures, ClipKindsPlayWithTheirLayout) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  struct Case {
    std::string name;
    ClipOptions options;
    Types streams;
    Types top_level;
  } cases[] = {
      {"av.mp4", {}, {"video:mpeg4", "audio:aac"}, {"ftyp", "moov", "free", "mdat"}},
      {"tail.mp4",
       {.faststart = false},
       {"video:mpeg4", "audio:aac"},
       {"ftyp", "free", "mdat", "moov"}},
      {"video.m4v", {.audio = false}, {"video:mpeg4"}, {"ftyp", "moov", "free", "mdat"}},
      {"audio.m4a",
       {.video = false, .faststart = false},
       {"audio:aac"},
       {"ftyp", "free", "mdat", "moov"}},
      {"movie.mov", {.seconds = 2}, {"video:mpeg4", "audio:aac"}, {"ftyp", "moov", "wide", "mdat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    auto made = make_clip(path, c.options);
    ASSERT_TRUE(made.has_value()) << made.error();

    std::string bytes = read_file(path);
    EXPECT_EQ(child_box_types(bytes, {}), c.top_level);
    // Without tags the file has no udta at all, wherever moov stands.
    EXPECT_EQ(child_box_types(bytes, {"moov", "udta"}), Types{});
    Types moov = child_box_types(bytes, {"moov"});
    // Counting udta among moov's children also catches an empty udta, which the nested lookup
    // above would report as no children.
    EXPECT_EQ(std::count(moov.begin(), moov.end(), "udta"), 0);

    auto streams = ffprobe_streams(path);
    ASSERT_TRUE(streams.has_value()) << streams.error();
    EXPECT_EQ(types_of(*streams), c.streams);
    for (const StreamInfo& s : *streams) {
      EXPECT_GT(s.frames, 0);
      // The edit list drops AAC's priming frame from what the decoder gives.
      EXPECT_EQ(s.decoded_frames, s.codec_type == "audio" ? s.frames - 1 : s.frames)
          << s.codec_type;
      // Every stream, audio included, must last the requested seconds to within 0.1.
      EXPECT_NEAR(s.duration, c.options.seconds, 0.1) << s.codec_type;
    }
  }
}

TEST(MediaFixtures, AudiobookIsAudioOnlyWithMoovFirst) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  std::string path = dir.file("book.m4b");
  auto made = make_audiobook(path, 3);
  ASSERT_TRUE(made.has_value()) << made.error();

  std::string bytes = read_file(path);
  // The first box is ftyp, and its major brand follows the 4-byte size and 4-byte type, hence
  // offset 8.
  EXPECT_EQ(bytes.substr(8, 4), "M4A ");  // the iPod flavour's major brand
  EXPECT_EQ(child_box_types(bytes, {}), (Types{"ftyp", "moov", "free", "mdat"}));
  EXPECT_EQ(child_box_types(bytes, {"moov", "udta"}), Types{});
  auto streams = ffprobe_streams(path);
  ASSERT_TRUE(streams.has_value()) << streams.error();
  ASSERT_EQ(types_of(*streams), Types{"audio:aac"});
  EXPECT_NEAR((*streams)[0].duration, 3, 0.1);
}

TEST(MediaFixtures, TagsLandInIlstAndTheMuxerUdtaCanBeKept) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  std::string tagged = dir.file("tagged.mp4");
  // Two tags give a meta holding hdlr and ilst, and ilst gets one item per tag in the order given.
  ASSERT_TRUE(make_clip(tagged, {.tags = {{"title", "Hello"}, {"artist", "Me"}}}).has_value());
  std::string bytes = read_file(tagged);
  EXPECT_EQ(child_box_types(bytes, {"moov", "udta", "meta"}), (Types{"hdlr", "ilst"}));
  EXPECT_EQ(child_box_types(bytes, {"moov", "udta", "meta", "ilst"}), (Types{"\xA9nam",
                                                                             "\xA9"
                                                                             "ART"}));

  std::string plain = dir.file("plain.mp4");
  // keep_muxer_udta with no tags keeps a meta whose ilst is present but empty.
  ASSERT_TRUE(make_clip(plain, {.keep_muxer_udta = true}).has_value());
  bytes = read_file(plain);
  EXPECT_EQ(child_box_types(bytes, {"moov", "udta", "meta", "ilst"}), Types{});
  EXPECT_EQ(child_box_types(bytes, {"moov", "udta", "meta"}), (Types{"hdlr", "ilst"}));
}

TEST(MediaFixtures, SameOptionsGiveTheSameBytes) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  ASSERT_TRUE(make_clip(dir.file("a.mp4"), {}).has_value());
  ASSERT_TRUE(make_clip(dir.file("b.mp4"), {}).has_value());
  // Two runs with the same options must match byte for byte.
  EXPECT_EQ(read_file(dir.file("a.mp4")), read_file(dir.file("b.mp4")));
}

TEST(MediaFixtures, ProbeRejectsAFileThatDoesNotPlay) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  std::string path = dir.file("clip.mp4");
  ASSERT_TRUE(make_clip(path, {}).has_value());
  std::string bytes = read_file(path);
  // Default clips end with mdat, so dropping 4000 bytes cuts into the media and the probe must
  // fail.
  write_file(path, bytes.substr(0, bytes.size() - 4000));  // the end of mdat is lost
  auto streams = ffprobe_streams(path);
  EXPECT_FALSE(streams.has_value());
}

TEST(MediaFixtures, FfmpegFailureIsReported) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  // The output folder doesn't exist, so ffmpeg's failure comes back as an error naming its exit.
  auto made = make_clip(dir.file("no-such-folder/clip.mp4"), {});
  ASSERT_FALSE(made.has_value());
  EXPECT_NE(made.error().find("ffmpeg exited with"), std::string::npos) << made.error();
}

}  // namespace
}  // namespace korvel::test
