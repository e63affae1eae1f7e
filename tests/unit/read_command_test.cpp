/*
 * Tests reading one media file into a record, and the batch command that reads many paths. Each
 * test builds an MP4 byte image from the box helpers, writes it into a temporary folder, then
 * calls read_one_file or korvel_read_metadata. It checks the record's fields or its JSON form: key
 * order, file facts, movie facts, tags and error text. The cases cover a file that is not MP4, one
 * with no ftyp, audio only, a folder, a time before 1970, sparse files on either side of 4 GiB,
 * and the canonical paths the batch call adds to TrustedRoots.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/read.hpp"
#include "support/boxes.hpp"
#include "support/movie_boxes.hpp"

namespace korvel {
namespace {

using namespace korvel::test;
using Json = nlohmann::ordered_json;

// A video file with moov first: mvhd of 5 s, one 640x360 avc1 track and a tagged udta.
Bytes tagged_movie(const Bytes& udta_payload) {
  // mvhd(0, 1000, 5000) gives 5000 units at 1000 per second, which the test at 146 reads back as
  // 5000 ms; moov sits before mdat, so the tags are found without passing over the media.
  return concat({ftyp(),
                 box("moov", {mvhd(0, 1000, 5000),
                              trak(tkhd(0, 1, fixed(640), fixed(360)), "vide",
                                   {visual_entry("avc1", 640, 360)}),
                              box("udta", udta_payload)}),
                 box("mdat", Bytes(32, 'm'))});
}

Bytes sample_udta() {
  // The ilst title fills "title" and the Xtra entry, whose text is UTF-16, fills "subtitle", so
  // both tag sources are covered in one udta.
  return concat({mdir_meta({ilst_item(a9("nam"), 1, "Chuyến đi")}),
                 box("Xtra", xtra_text_entry("WM/SubTitle", u"phụ đề"))});
}

TEST(ReadOneFile, RecordHoldsFileFactsMovieFactsAndTagsInOrder) {
  TempDir dir;
  write_file(dir.file("clip.mp4"), tagged_movie(sample_udta()));
  auto record = read_one_file(dir.file("clip.mp4"));
  ASSERT_TRUE(record.has_value());
  Json j = record->to_json();
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  // There are 7 file and movie keys (path through height), then the 25 standard tag keys, then
  // error, so indices 7 and 31 are the first and last tags and 32 is error.
  ASSERT_EQ(keys.size(), 7u + 25u + 1u);
  EXPECT_EQ(keys[0], "path");
  EXPECT_EQ(keys[6], "height");
  EXPECT_EQ(keys[7], "title");
  EXPECT_EQ(keys[31], "beats_per_minute");
  EXPECT_EQ(keys[32], "error");
  EXPECT_EQ(j["file_name"], "clip.mp4");
  EXPECT_EQ(j["duration_ms"], 5000);
  EXPECT_EQ(j["width"], 640);
  EXPECT_EQ(j["height"], 360);
  EXPECT_EQ(j["title"], "Chuyến đi");
  EXPECT_EQ(j["subtitle"], "phụ đề");
  EXPECT_TRUE(j["rating"].is_null());
  EXPECT_TRUE(j["error"].is_null());
  // modified_ms is taken from the mtime of the file just written, so it must be above zero.
  EXPECT_GT(j["modified_ms"].get<std::int64_t>(), 0);
}

TEST(ReadOneFile, MissingFileFailsWithTheSystemText) {
  TempDir dir;
  auto record = read_one_file(dir.file("nope.mp4"));
  ASSERT_FALSE(record.has_value());
  // A missing file makes read_one_file fail outright rather than return a record; the message
  // carries the system text and the errno, 2.
  EXPECT_EQ(record.error().message(), "Lỗi đọc file: No such file or directory (os error 2)");
  // error_only builds the record a caller lists for such a failure: file_name still comes from the
  // path, size and time are 0, and the movie and tag fields are null.
  Json j = ReadRecord::error_only(dir.file("nope.mp4"), record.error()).to_json();
  EXPECT_EQ(j["file_name"], "nope.mp4");
  EXPECT_EQ(j["file_size"], 0);
  EXPECT_EQ(j["modified_ms"], 0);
  EXPECT_TRUE(j["duration_ms"].is_null());
  EXPECT_TRUE(j["title"].is_null());
}

TEST(ReadOneFile, QuietCases) {
  TempDir dir;
  // Not an MP4 file at all: nothing but the file facts, and no error.
  write_file(dir.file("notes.mp4"), "just some text, no boxes here");
  auto plain = read_one_file(dir.file("notes.mp4"));
  ASSERT_TRUE(plain.has_value());
  // StandardFields{} compares equal only when every tag is unset, so nothing was taken from the
  // plain text.
  EXPECT_EQ(plain->fields, StandardFields{});
  EXPECT_FALSE(plain->duration_ms.has_value());
  EXPECT_FALSE(plain->error.has_value());

  // No ftyp: the movie facts are null while the tags are read as usual.
  write_file(dir.file("noftyp.mp4"),
             box("moov", {mvhd(0, 1000, 5000), box("udta", sample_udta())}));
  // Without ftyp the movie facts are skipped, yet udta is still found inside moov.
  auto noftyp = read_one_file(dir.file("noftyp.mp4"));
  ASSERT_TRUE(noftyp.has_value());
  EXPECT_EQ(noftyp->fields.title, "Chuyến đi");
  EXPECT_FALSE(noftyp->duration_ms.has_value());
  EXPECT_FALSE(noftyp->width.has_value());

  // Audio only: a duration and no video size.
  write_file(dir.file("book.m4b"),
             concat({ftyp(), box("moov", {mvhd(1, 44100, 441000),
                                          trak(tkhd(0, 1, 0, 0), "soun", {audio_entry()})})}));
  auto book = read_one_file(dir.file("book.m4b"));
  ASSERT_TRUE(book.has_value());
  // 441000 units at 44100 per second is 10 s, which gives 10000 ms; the soun track and the zero
  // tkhd size leave width unset.
  EXPECT_EQ(book->duration_ms, 10000u);
  EXPECT_FALSE(book->width.has_value());
}

TEST(ReadOneFile, FolderReadsAsAnIoErrorInsideTheRecord) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder.mp4"));
  auto record = read_one_file(dir.file("folder.mp4"));
  ASSERT_TRUE(record.has_value());
  // Unlike a missing file, a folder opens but cannot be read (errno 21), and that failure is
  // stored in a record that is otherwise returned successfully.
  EXPECT_EQ(record->error, "Lỗi đọc file: Is a directory (os error 21)");
  EXPECT_EQ(record->fields, StandardFields{});
}

TEST(ReadOneFile, TimeBefore1970GivesZero) {
  TempDir dir;
  write_file(dir.file("old.mp4"), "x");
  // Both atime and mtime are set one year before the epoch; the negative milliseconds are clamped
  // to 0 and not wrapped.
  struct timespec times[2] = {{-86400 * 365, 0}, {-86400 * 365, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("old.mp4").c_str(), times, 0), 0);
  auto record = read_one_file(dir.file("old.mp4"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->modified_ms, 0);
}

// Files of 4 GiB and more, made sparse: moov first, then an mdat that runs to the end.
void write_sparse_movie(const std::string& path, std::uint64_t total_size) {
  Bytes head = concat({ftyp(), box("moov", {mvhd(0, 1000, 5000),
                                            trak(tkhd(0, 1, fixed(320), fixed(240)), "vide",
                                                 {visual_entry("avc1", 320, 240)}),
                                            box("udta", sample_udta())})});
  // Size 1 marks a 64-bit size, which follows "mdat"; that size is total_size minus the head, so
  // mdat runs exactly to the end of the file.
  head += u32(1) + "mdat" + u64(total_size - head.size());
  write_file(path, head);
  // truncate extends the file with a hole, so the several GiB take no real disk space.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(total_size)), 0);
}

TEST(ReadOneFile, FourGibLimit) {
  TempDir dir;
  write_sparse_movie(dir.file("exact.mp4"), 4294967296ULL);
  auto exact = read_one_file(dir.file("exact.mp4"));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->fields.title, "Chuyến đi");
  EXPECT_FALSE(exact->error.has_value());

  // One byte past 2^32 crosses the limit: the tags are not read and the error gives the size, but
  // file_size, duration and width are still filled from the moov at the front.
  write_sparse_movie(dir.file("over.mp4"), 4294967297ULL);
  auto over = read_one_file(dir.file("over.mp4"));
  ASSERT_TRUE(over.has_value());
  EXPECT_EQ(over->error, "Tệp quá lớn (4294967297 byte). Giới hạn xử lý là 4 GB.");
  EXPECT_EQ(over->fields, StandardFields{});
  EXPECT_EQ(over->file_size, 4294967297ULL);
  EXPECT_EQ(over->duration_ms, 5000u);
  EXPECT_EQ(over->width, 320u);
}

TEST(ReadMetadata, OneRecordPerPathInOrderAndEveryPathTrusted) {
  TempDir dir;
  write_file(dir.file("a.mp4"), tagged_movie(sample_udta()));
  TrustedRoots roots;
  Json records =
      korvel_read_metadata({dir.file("a.mp4"), dir.file("missing.mp4"), dir.file("a.mp4")}, roots);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["path"], dir.file("a.mp4"));
  EXPECT_EQ(records[1]["path"], dir.file("missing.mp4"));
  EXPECT_EQ(records[1]["error"], "Lỗi đọc file: No such file or directory (os error 2)");
  // Reading the same path twice gives identical records, and the missing path yields an error
  // record in its slot instead of stopping the batch.
  EXPECT_EQ(records[2], records[0]);
  // Only the file that was read adds an entry, and the duplicate read does not add a second one.
  EXPECT_EQ(roots.entries().size(), 1u);
  EXPECT_TRUE(korvel_read_metadata({}, roots).empty());
}

// Each read lists the canonical path of the file it read, through links and relative parts, and
// a name that looks like the system's note on a removed file is still listed as it is.
TEST(ReadMetadata, ListsTheCanonicalPathOfEachFileRead) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("real"));
  std::filesystem::create_directory_symlink(dir.file("real"), dir.file("link"));
  write_file(dir.file("real/a.mp4"), tagged_movie(sample_udta()));
  write_file(dir.file("real/b (deleted)"), "x");
  TrustedRoots roots;
  // The three paths reach only two files: a.mp4 by two routes and b (deleted) through the link.
  Json records = korvel_read_metadata(
      {dir.file("link/a.mp4"), dir.file("link/../real/a.mp4"), dir.file("link/b (deleted)")},
      roots);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["title"], "Chuyến đi");
  // The record keeps the path as it was sent; only the roots list holds the resolved form.
  EXPECT_EQ(records[0]["path"], dir.file("link/a.mp4"));
  const std::string real = std::filesystem::canonical(dir.file("real")).string();
  EXPECT_EQ(roots.entries(), (std::vector{real + "/a.mp4", real + "/b (deleted)"}));
}

TEST(FileName, LastComponentAsText) {
  EXPECT_EQ(ReadRecord::error_only("/a/b/clip.mp4", AppError::other("x")).file_name, "clip.mp4");
  EXPECT_EQ(ReadRecord::error_only("/a/b/..", AppError::other("x")).file_name, "");
  EXPECT_EQ(ReadRecord::error_only("/", AppError::other("x")).file_name, "");
  EXPECT_EQ(ReadRecord::error_only("dir/", AppError::other("x")).file_name, "dir");
  // file_name is the last path component: ".." and "/" give an empty name, a trailing slash is
  // ignored, and a byte that is not UTF-8 becomes U+FFFD (EF BF BD).
  EXPECT_EQ(ReadRecord::error_only("/a/b\xff.mp4", AppError::other("x")).file_name,
            "b\xEF\xBF\xBD.mp4");
}

}  // namespace
}  // namespace korvel
