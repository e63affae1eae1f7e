#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "io_error.hpp"
#include "pipeline/buffered_reader.hpp"
#include "pipeline/movie_header.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/os_error.hpp"
#include "support/boxes.hpp"
#include "support/movie_boxes.hpp"

namespace korvel {
namespace {

using namespace korvel::test;
constexpr std::size_t kChunk = ReadAheadFile::kChunkSize;

Bytes random_bytes(std::size_t n) {
  std::mt19937 gen(7);
  Bytes out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

// Whatever the order and size of the reads, the read-ahead answers what the file answers.
TEST(ReadAheadFile, AnswersWhatTheFileAnswers) {
  TempDir dir;
  const Bytes bytes = random_bytes(3 * kChunk + 123);
  write_file(dir.file("f"), bytes);
  auto file = platform::File::open_read(dir.file("f"));
  ASSERT_TRUE(file.has_value());
  struct Read {
    std::uint64_t offset;
    std::size_t size;
  };
  const std::uint64_t end = bytes.size();
  const Read reads[] = {
      {0, 16},          {8, 16},         {kChunk - 8, 16}, {kChunk + 8, 16},
      {40, 8},          {2 * kChunk, 8}, {0, 0},           {end - 10, 16},
      {end - 10, 4},    {end, 16},       {end + 5, 16},    {100, kChunk},
      {50, 3 * kChunk}, {kChunk - 1, 2}, {3, 100},         {end - kChunk, kChunk - 1},
  };
  // Once with the file's length, once with a length the file no longer has (it shrank).
  for (const std::uint64_t length : {end, end + 1000}) {
    ReadAheadFile source(*file, length);
    for (const Read& r : reads) {
      SCOPED_TRACE(testing::Message()
                   << "length " << length << ", " << r.size << " at " << r.offset);
      std::vector<std::uint8_t> want(r.size), got(r.size);
      auto direct = file->read_at(r.offset, want);
      auto ahead = source.read_at(r.offset, got);
      ASSERT_TRUE(direct.has_value() && ahead.has_value());
      ASSERT_EQ(*ahead, *direct);
      EXPECT_EQ(got, want);
    }
  }
}

TEST(ReadAheadFile, ReportsAFailedRead) {
  TempDir dir;
  auto folder = platform::File::open_read(dir.path());
  ASSERT_TRUE(folder.has_value());
  ReadAheadFile source(*folder, 4096);
  std::vector<std::uint8_t> out(16);
  for (int attempt = 0; attempt < 2; ++attempt) {  // a failure leaves nothing held
    auto got = source.read_at(0, out);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(AppError::from(got.error()), io_error(EISDIR));
  }
}

// The read command's two walks over a file with its movie box after the media data: the tags
// and the movie header together cost one read at the start and one at the movie box, and give
// what each walk gives on its own.
TEST(ReadAheadFile, TagAndMovieWalksShareTwoReads) {
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  const Bytes moov = box(
      "moov", {mvhd(0, 1000, 8000),
               trak(tkhd(0, 1, fixed(320), fixed(240)), "vide", {visual_entry("avc1", 320, 240)}),
               box("udta", mdir_meta({ilst_item(a9("nam"), 1, "Clip")}))});
  write_file(path, concat({ftyp(), box("free", ""), box("mdat", random_bytes(300'000)), moov}));
  auto file = platform::File::open_read(path);
  ASSERT_TRUE(file.has_value());
  const std::uint64_t size = std::filesystem::file_size(path);

  ReadAheadFile source(*file, size);
  auto tags = read_tags_from_file(source);
  BufferedReader in(source);
  auto movie = read_movie_header(in);
  EXPECT_EQ(source.file_reads(), 2u);

  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(tags->title, "Clip");
  EXPECT_EQ(*tags, *read_tags_from_file(*file, size));
  ASSERT_TRUE(movie.has_value());
  EXPECT_EQ(movie, read_movie_header(*file, size));
  EXPECT_EQ(movie->duration_ms, 8000u);
}

}  // namespace
}  // namespace korvel
