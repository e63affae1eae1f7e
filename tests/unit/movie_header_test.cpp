/*
 * Checks read_movie_header, which walks an MP4 file's boxes and returns MovieFacts or nothing when
 * the file is malformed. MovieFacts holds a duration in milliseconds and a video width and height,
 * each optional. Most cases are byte strings built with the box helpers, written to a temp file
 * and read through platform::File with the byte count as the length. Two suites share one
 * parameterized test: readable files with expected facts, and malformed ones that must fail.
 * Further tests use files made by ffmpeg, paddings that move boxes across the read buffer's edge,
 * deep nesting, read errors and a sparse 5 GiB file read through a BufferedReader directly.
 */
#include "pipeline/movie_header.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.hpp"
#include "support/boxes.hpp"
#include "support/movie_boxes.hpp"

namespace korvel {
namespace {

using test::audio_entry;
using test::box;
using test::box64;
using test::Bytes;
using test::concat;
using test::fixed;
using test::ftyp;
using test::full_box;
using test::mvhd;
using test::raw_box;
using test::tkhd;
using test::trak;
using test::u32;
using test::u64;
using test::visual_entry;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The length passed is the byte count written, so read_movie_header sees exactly these bytes; a
// failed open is flagged and returns nothing, so the caller's comparison reports it too.
std::optional<MovieFacts> read_bytes(const Bytes& bytes) {
  test::TempDir dir;
  const std::string path = dir.file("movie.mp4");
  test::write_file(path, bytes);
  auto file = platform::File::open_read(path);
  EXPECT_TRUE(file.has_value());
  if (!file) return std::nullopt;
  return read_movie_header(*file, bytes.size());
}

MovieFacts facts(std::optional<std::uint64_t> duration_ms, std::optional<std::uint32_t> width,
                 std::optional<std::uint32_t> height) {
  return MovieFacts{duration_ms, width, height};
}

Bytes moov(std::initializer_list<Bytes> children) {
  return box("moov", children);
}

// The tkhd gives the size in 16.16 fixed point and the sample entry gives the same size, so either
// source yields width by height.
Bytes video_trak(std::uint32_t id, std::uint16_t width, std::uint16_t height) {
  return trak(tkhd(0, id, fixed(width), fixed(height)), "vide",
              {visual_entry("avc1", width, height)});
}
// Sound handler, zero tkhd size and one audio sample entry; the audio_only case expects no width
// or height from it.
Bytes audio_trak(std::uint32_t id) {
  return trak(tkhd(0, id, 0, 0), "soun", {audio_entry()});
}

// A plain movie: ftyp, then moov with a 10 s header and a 640x480 avc1 track.
Bytes plain_moov() {
  // Every case built on this expects facts(10000, 640, 480): 10000 units at timescale 1000 is
  // 10000 ms.
  return moov({mvhd(0, 1000, 10000), video_trak(1, 640, 480)});
}

struct Case {
  std::string name;
  Bytes bytes;
  std::optional<MovieFacts> expected;  // nullopt: the reader fails
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class MovieHeaderCase : public testing::TestWithParam<Case> {};

// The cases show the walk rules. Top-level boxes other than ftyp and moov are passed over, and a
// size-zero box ends the walk, so nothing after it is seen. A box declared larger than the file
// fails, while a last box within the file's length may still run past its end. moof and emsg boxes
// are parsed and must be well formed even though they add no facts.
TEST_P(MovieHeaderCase, ReadsOrFails) {
  const Case& c = GetParam();
  auto got = read_bytes(c.bytes);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (got) {
    EXPECT_EQ(got->duration_ms, c.expected->duration_ms);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
  }
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// A track header's 16.16 width with a fraction: the integer part counts.
const std::uint32_t kHalf = 0x8000;

// The first case takes 1920x1080 from the avc1 entry over the tkhd's 1280x720, while hev1 entries
// are ignored and the tkhd's size is used. In the v1 case, 90000*3600*30 units at timescale 90000
// are 108000 s, so 108000000 ms, and 1001 units at 600 give 1668.33, truncated to 1668. A zero
// timescale leaves duration empty but the read still succeeds. So does a duration whose count
// times 1000 passes 2^64, here kMax/1000+1 even at timescale 1000.
INSTANTIATE_TEST_SUITE_P(
    Readable, MovieHeaderCase,
    testing::Values(
        Case{"v0_headers_avc1_size_over_tkhd",
             concat({ftyp(),
                     moov({mvhd(0, 1000, 12345), trak(tkhd(0, 1, fixed(1280), fixed(720)), "vide",
                                                      {visual_entry("avc1", 1920, 1080)})})}),
             facts(12345, 1920, 1080)},
        Case{"v1_headers",
             concat({ftyp(), moov({mvhd(1, 90000, 90000ull * 3600 * 30),
                                   trak(tkhd(1, 7, fixed(640) + kHalf, fixed(360) + kHalf), "vide",
                                        {visual_entry("hev1", 1, 1)})})}),
             facts(108000000, 640, 360)},
        Case{"hev1_takes_size_from_tkhd",
             concat({ftyp(),
                     moov({mvhd(0, 600, 1200), trak(tkhd(0, 1, fixed(1280), fixed(720)), "vide",
                                                    {visual_entry("hev1", 1920, 1080)})})}),
             facts(2000, 1280, 720)},
        Case{"first_avc1_entry",
             concat({ftyp(), moov({mvhd(0, 1000, 1),
                                   trak(tkhd(0, 1, fixed(10), fixed(10)), "vide",
                                        {visual_entry("hev1", 20, 20), visual_entry("avc1", 30, 40),
                                         visual_entry("avc1", 50, 60)})})}),
             facts(1, 30, 40)},
        Case{"video_without_sample_table_uses_tkhd",
             concat({ftyp(), moov({mvhd(0, 1000, 5000),
                                   box("trak", {tkhd(0, 1, fixed(320), fixed(240)),
                                                box("mdia", {test::hdlr("vide")})})})}),
             facts(5000, 320, 240)},
        Case{"audio_only", concat({ftyp(), moov({mvhd(0, 44100, 44100 * 90), audio_trak(1)})}),
             facts(90000, std::nullopt, std::nullopt)},
        Case{"no_tracks", concat({ftyp(), moov({mvhd(0, 1000, 7)})}),
             facts(7, std::nullopt, std::nullopt)},
        Case{"first_video_track_in_file_order",
             concat({ftyp(), moov({mvhd(0, 1000, 1000), audio_trak(1), video_trak(3, 320, 240),
                                   video_trak(2, 640, 480)})}),
             facts(1000, 320, 240)},
        Case{"duration_truncates", concat({ftyp(), moov({mvhd(0, 600, 1001)})}),
             facts(1668, std::nullopt, std::nullopt)},
        Case{"timescale_zero_keeps_size",
             concat({ftyp(), moov({mvhd(0, 0, 1000), video_trak(1, 640, 480)})}),
             facts(std::nullopt, 640, 480)},
        Case{"largest_duration_that_fits", concat({ftyp(), moov({mvhd(1, 1, kMax / 1000)})}),
             facts(kMax / 1000 * 1000, std::nullopt, std::nullopt)},
        Case{"duration_overflow", concat({ftyp(), moov({mvhd(1, 1000, kMax / 1000 + 1)})}),
             facts(std::nullopt, std::nullopt, std::nullopt)},
        Case{"boxes_passed_over",
             concat({ftyp(), box("free", "xxxx"), box64("mdat", Bytes(100, '\x55')),
                     box("uuid", Bytes(16, '\x01')),
                     moov({box("udta", "anything"), mvhd(0, 1000, 42), box("iods", "1"),
                           video_trak(1, 8, 8), box("mvex", "junk")}),
                     box("skip", "")}),
             facts(42, 8, 8)},
        Case{"size_zero_box_ends_walk",
             concat({ftyp(), plain_moov(), raw_box(0, "mdat", "\x01\x02\x03 not boxes")}),
             facts(10000, 640, 480)},
        Case{"cut_short_mdat_at_end",
             // The mdat's size is no more than the file's length, but it runs past the end.
             concat({ftyp(), plain_moov(),
                     raw_box(static_cast<std::uint32_t>(concat({ftyp(), plain_moov()}).size()),
                             "mdat", Bytes(20, '\0'))}),
             facts(10000, 640, 480)},
        Case{"fragments_and_event_messages",
             concat({ftyp(), plain_moov(),
                     full_box("emsg", 0, Bytes("urn:x\0v\0", 8) + Bytes(16, '\0') + "data"),
                     full_box("emsg", 1 << 24, Bytes(20, '\0') + Bytes("s\0\0", 3)),
                     box("moof", {full_box("mfhd", 0, u32(1)),
                                  box("traf", {full_box("tfhd", 0x20008, u32(1) + u32(0) + u32(0)),
                                               full_box("tfdt", 1 << 24, u64(9)),
                                               full_box("trun", 0x301,
                                                        u32(2) + u32(0) + Bytes(16, '\0'))})}),
                     box("mdat", "")}),
             facts(10000, 640, 480)}),
    case_name);

// One malformed box inside an otherwise plain movie.
Bytes with_moov_child(const Bytes& child) {
  // The bad child follows a valid mvhd, so a failure can only come from it.
  return concat({ftyp(), moov({mvhd(0, 1000, 10000), child})});
}
Bytes with_top_level(const Bytes& box_bytes) {
  // Appended after a valid ftyp and moov, so the reader already has its facts and must still
  // reject the extra box.
  return concat({ftyp(), plain_moov(), box_bytes});
}
Bytes cut(Bytes bytes, std::size_t drop) {
  // Drops bytes from the end; drop must not exceed the size.
  bytes.resize(bytes.size() - drop);
  return bytes;
}

// Each case must fail. Sizes below the header fail, such as 7 under 8 and a 64-bit size of 15
// under 16. So do a 64-bit size near 2^64, a child ending past its parent, a size-zero child and 4
// leftover bytes in moov. Content is checked too: track id zero, no tkhd, no mvhd, mvhd version 2
// and a version-1 mvhd with a version-0 body length. Also failing are a stsd count beyond its
// entries and short or inconsistent moof, traf, tfhd, trun and emsg boxes.
INSTANTIATE_TEST_SUITE_P(
    Failing, MovieHeaderCase,
    testing::Values(
        Case{"empty_file", "", std::nullopt},
        Case{"not_a_movie", "Just some text that is not a movie at all.\n", std::nullopt},
        Case{"no_ftyp", concat({box("free", ""), plain_moov()}), std::nullopt},
        Case{"no_moov", concat({ftyp(), box("mdat", "media")}), std::nullopt},
        Case{"moov_after_size_zero_box", concat({ftyp(), raw_box(0, "free", ""), plain_moov()}),
             std::nullopt},
        Case{"box_larger_than_file", with_top_level(raw_box(100000, "mdat", "")), std::nullopt},
        Case{"size64_near_2_64", with_top_level(u32(1) + "mdat" + u64(kMax - 7)), std::nullopt},
        Case{"size64_below_header", concat({ftyp(), u32(1) + "free" + u64(15), plain_moov()}),
             std::nullopt},
        Case{"size_below_header", concat({ftyp(), raw_box(7, "free", ""), plain_moov()}),
             std::nullopt},
        Case{"header_cut_by_end_of_file", with_top_level(Bytes(3, '\0')), std::nullopt},
        Case{"moov_cut_by_end_of_file", cut(concat({ftyp(), plain_moov()}), 10), std::nullopt},
        Case{"ftyp_too_short", concat({box("ftyp", "isom"), plain_moov()}), std::nullopt},
        Case{"track_id_zero", with_moov_child(audio_trak(0)), std::nullopt},
        Case{"track_id_zero_v1", with_moov_child(trak(tkhd(1, 0, fixed(2), fixed(2)), "vide", {})),
             std::nullopt},
        Case{"track_without_header", with_moov_child(box("trak", {box("mdia", "")})), std::nullopt},
        Case{"moov_without_mvhd", concat({ftyp(), moov({video_trak(1, 2, 2)})}), std::nullopt},
        Case{"mvhd_version_2", with_moov_child(full_box("mvhd", 2u << 24, Bytes(120, '\0'))),
             std::nullopt},
        Case{"mvhd_v1_with_v0_length",
             concat({ftyp(), moov({full_box("mvhd", 1u << 24, Bytes(96, '\0'))})}), std::nullopt},
        Case{"tkhd_too_short",
             with_moov_child(box("trak", {full_box("tkhd", 0, u32(0) + u32(0) + u32(1))})),
             std::nullopt},
        Case{"hdlr_too_short",
             with_moov_child(box("trak", {tkhd(0, 1, 0, 0),
                                          box("mdia", {full_box("hdlr", 0, u32(0) + "vide")})})),
             std::nullopt},
        Case{"stsd_count_beyond_entries",
             with_moov_child(box(
                 "trak",
                 {tkhd(0, 1, 0, 0),
                  box("mdia", {box("minf", {box("stbl", {full_box("stsd", 0,
                                                                  u32(2) + audio_entry())})})})})),
             std::nullopt},
        Case{"avc1_too_short",
             with_moov_child(trak(tkhd(0, 1, 0, 0), "vide", {box("avc1", Bytes(60, '\0'))})),
             std::nullopt},
        Case{"child_past_parent", with_moov_child(raw_box(500, "trak", tkhd(0, 1, 0, 0))),
             std::nullopt},
        Case{"child_size_zero", with_moov_child(raw_box(0, "free", "")), std::nullopt},
        Case{"child_size_below_header",
             with_moov_child(trak(tkhd(0, 1, 0, 0), "vide", {raw_box(4, "avc1", "")})),
             std::nullopt},
        Case{"trailing_bytes_in_moov", with_moov_child(Bytes(4, '\0')), std::nullopt},
        Case{"mfhd_too_short", with_top_level(box("moof", {full_box("mfhd", 0, "")})),
             std::nullopt},
        Case{"traf_child_past_parent",
             with_top_level(box("moof", {box("traf", {raw_box(64, "tfhd", u32(0))})})),
             std::nullopt},
        Case{"tfhd_missing_flagged_fields",
             with_top_level(box("moof", {box("traf", {full_box("tfhd", 0x1, u32(1))})})),
             std::nullopt},
        Case{"trun_samples_beyond_box",
             with_top_level(
                 box("moof", {box("traf", {full_box("trun", 0x300, u32(3) + Bytes(16, '\0'))})})),
             std::nullopt},
        Case{"moof_cut_by_end_of_file",
             cut(with_top_level(box("moof", {full_box("mfhd", 0, u32(1))})), 2), std::nullopt},
        Case{"emsg_unterminated_string",
             with_top_level(full_box("emsg", 0, Bytes("urn:x\0value", 11))), std::nullopt},
        Case{"emsg_v0_missing_fields",
             with_top_level(full_box("emsg", 0, Bytes("a\0b\0", 4) + Bytes(15, '\0'))),
             std::nullopt},
        Case{"emsg_v1_too_short", with_top_level(full_box("emsg", 1u << 24, Bytes(19, '\0'))),
             std::nullopt},
        Case{"emsg_version_2", with_top_level(full_box("emsg", 2u << 24, Bytes(40, '\0'))),
             std::nullopt}),
    case_name);

// Real files from the ffmpeg under the source tree's binaries folder, skipped when it isn't
// executable. The av case's 2.5 s video and 3 s audio give a 3000 ms movie, and the fragmented
// file still yields its size from the moov's track.
TEST(MovieHeader, FilesMadeByFfmpeg) {
  const std::string ffmpeg = KORVEL_SOURCE_DIR "/binaries/ffmpeg";
  if (::access(ffmpeg.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << ffmpeg;
  struct Made {
    std::string name, args;
    MovieFacts expected;
  };
  const std::vector<Made> made = {
      {"av.mp4",
       "-f lavfi -i testsrc=size=352x288:duration=2.5 -f lavfi -i sine=duration=3 -c:v mpeg4 "
       "-c:a aac",
       facts(3000, 352, 288)},
      {"faststart.mov",
       "-f lavfi -i testsrc=size=176x144:duration=1 -c:v mpeg4 -movflags +faststart",
       facts(1000, 176, 144)},
      // Fragments carry the media; the movie header of an empty moov has duration 0.
      {"fragmented.mp4",
       "-f lavfi -i testsrc=size=320x240:duration=1 -c:v mpeg4 -movflags frag_keyframe+empty_moov",
       facts(0, 320, 240)},
      {"book.m4b", "-f lavfi -i sine=duration=4 -c:a aac -f mp4",
       facts(4000, std::nullopt, std::nullopt)},
  };
  test::TempDir dir;
  for (const auto& m : made) {
    const std::string path = dir.file(m.name);
    // The output path is single-quoted for the shell that std::system runs.
    const std::string command = ffmpeg + " -v error -y " + m.args + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto file = platform::File::open_read(path);
    ASSERT_TRUE(file.has_value());
    // The length comes from the open file's size rather than from a byte count.
    auto got = read_movie_header(*file, *file->size());
    ASSERT_TRUE(got.has_value()) << m.name;
    EXPECT_EQ(*got, m.expected) << m.name;
  }
}

TEST(MovieHeader, BoxesAcrossBufferBoundaries) {
  // The movie header and the track straddle the 8 KiB buffer edge at many offsets.
  for (std::size_t pad = 8000; pad < 8300; pad += 7) {
    // Paddings from 8000 to 8293 in steps of 7 move mvhd and the track to a different spot against
    // the buffer edge each time, and every one must give the plain movie's facts.
    auto got = read_bytes(concat({ftyp(), box("free", Bytes(pad, '\0')), plain_moov()}));
    ASSERT_TRUE(got.has_value()) << pad;
    EXPECT_EQ(*got, facts(10000, 640, 480)) << pad;
  }
}

TEST(MovieHeader, DeepNestingIsNotFollowed) {
  Bytes nested = box("mdia", "");
  // 2001 nested mdia boxes. The reader must stop short of following them all and still succeed;
  // with no vide handler present, the track's 4x4 tkhd gives no size.
  for (int i = 0; i < 2000; ++i) nested = box("mdia", nested);
  auto got = read_bytes(concat(
      {ftyp(), moov({mvhd(0, 1000, 3), box("trak", {tkhd(0, 1, fixed(4), fixed(4)), nested})})}));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, facts(3, std::nullopt, std::nullopt));
}

TEST(MovieHeader, ReadErrorFails) {
  // A directory opens for reading, but every read of it fails.
  test::TempDir dir;
  auto file = platform::File::open_read(dir.path());
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(read_movie_header(*file, 4096).has_value());
}

TEST(MovieHeader, FileShorterThanLengthFails) {
  test::TempDir dir;
  const Bytes bytes = concat({ftyp(), plain_moov()});
  test::write_file(dir.file("a.mp4"), bytes);
  auto file = platform::File::open_read(dir.file("a.mp4"));
  ASSERT_TRUE(file.has_value());
  // With the true length the same file reads fine, so the failure below comes only from the larger
  // length.
  EXPECT_TRUE(read_movie_header(*file, bytes.size()).has_value());
  // The length as queried before the file shrank: moov is read past the real end.
  EXPECT_FALSE(read_movie_header(*file, bytes.size() + 4096).has_value());
}

TEST(MovieHeader, SparseMdatOfFiveGigabytesIsPassedOver) {
  test::TempDir dir;
  const std::string path = dir.file("big.mp4");
  // 5 GiB exceeds the 32-bit size range, so the mdat uses the 64-bit size form, u32(1) followed by
  // a u64.
  const std::uint64_t mdat_size = 5ull << 30;
  const Bytes head = concat({ftyp(), u32(1) + "mdat" + u64(mdat_size)});
  const Bytes tail = plain_moov();
  // The 64-bit size counts the mdat's own 16-byte header, so moov starts at the ftyp's size plus 5
  // GiB.
  const std::uint64_t moov_at = test::Bytes(ftyp()).size() + mdat_size;
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // ftruncate extends the file to moov's offset without writing the bytes in between.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(moov_at)), 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(moov_at)),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto file = platform::File::open_read(path);
  ASSERT_TRUE(file.has_value());
  // A BufferedReader is built directly so its fetched byte count can be checked after the read.
  BufferedReader in(*file, moov_at + tail.size());
  auto got = read_movie_header(in);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, facts(10000, 640, 480));
  // Two buffer fills: one at the start, one at the moov; the media data is never read.
  EXPECT_LE(in.bytes_fetched(), 2 * BufferedReader::kBufferSize);
}

}  // namespace
}  // namespace korvel
