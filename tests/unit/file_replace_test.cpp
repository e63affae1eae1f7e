/*
 * Checks box header encoding in its 32-bit and 64-bit size forms, and replace_file, which writes a
 * FilePlan under a file's name. A plan is a list of pieces taken in the order added: ranges of an
 * already opened old file, or literal new bytes. replace_file reads the ranges from the opened
 * file it is given, and returns a steady_clock time point on success. The tests also check
 * permissions, the folder's listing and what is left on disk after a failure.
 */
#include "pipeline/file_replace.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "pipeline/box_header_encoder.hpp"
#include "support/boxes.hpp"
#include "support/folder.hpp"

namespace korvel {
namespace {

using namespace korvel::test;

// Records a test failure if the file cannot be opened for reading, then moves the open file out.
platform::File opened(const std::string& path) {
  auto file = platform::File::open_read(path);
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a regular file chmod'ed to 0640 yields exactly 0640.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The 32-bit form is the size then the type. The 64-bit form is size 1, the type, then the 64-bit
// size. 0xFFFFFFFF is the largest size the 32-bit form takes, and one more is refused.
TEST(BoxHeaderEncoder, BothFormsAndTheLimitOfThe32BitOne) {
  const std::uint64_t k4GiB = std::uint64_t{1} << 32;
  struct Case {
    FourCC type;
    std::uint64_t size;
    SizeField field;
    std::optional<Bytes> header;
  };
  const Case cases[] = {
      {"udta", 8, SizeField::k32, u32(8) + "udta"},
      {"moov", k4GiB - 1, SizeField::k32, u32(0xFFFFFFFF) + "moov"},
      {"moov", k4GiB, SizeField::k32, std::nullopt},
      // The 64-bit form stays one even for a size the 32-bit field could hold.
      {"moov", 24, SizeField::k64, u32(1) + "moov" + u64(24)},
      {"moov", k4GiB, SizeField::k64, u32(1) + "moov" + u64(k4GiB)},
  };
  for (const Case& c : cases) {
    const auto header = encode_box_header(c.type, c.size, c.field);
    if (c.header) {
      ASSERT_TRUE(header.has_value()) << c.type.view() << " " << c.size;
      EXPECT_EQ(*header, *c.header) << c.type.view() << " " << c.size;
    } else {
      ASSERT_FALSE(header.has_value()) << c.type.view() << " " << c.size;
      EXPECT_EQ(header.error().message(),
                "a moov box of 4294967296 bytes does not fit a 32-bit size field");
    }
  }
}

TEST(ReplaceFile, WritesThePiecesInOrderUnderTheNameAndKeepsThePermissions) {
  TempDir dir;
  // The old bytes may come from another file than the one replaced, as in a restore.
  const std::string from = dir.file("clip.mp4.korvel.bak");
  const std::string path = dir.file("clip.mp4");
  write_file(from, "0123456789");
  ::chmod(from.c_str(), 0640);
  write_file(path, "older");
  FilePlan plan;
  // Bytes 6 to 9 of the old file give "6789". Then come "-new-", bytes 0 to 2 ("012") and an empty
  // range, so new_size is 4 + 5 + 3 + 0 = 12.
  plan.add(OldRange{6, 4});
  plan.add(std::string("-new-"));
  plan.add(OldRange{0, 3});
  plan.add(OldRange{3, 0});
  EXPECT_EQ(plan.new_size, 12u);

  const auto before = std::chrono::steady_clock::now();
  // The target's own content "older" plays no part, because every old range is read from the
  // opened source.
  auto replaced = replace_file(path, opened(from), plan);
  ASSERT_TRUE(replaced.has_value()) << replaced.error().text();
  EXPECT_GE(*replaced, before);
  EXPECT_EQ(read_file(path), "6789-new-012");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(read_file(from), "0123456789");
  // Only the result and the untouched source remain, so no temporary file is left beside them.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"clip.mp4", "clip.mp4.korvel.bak"}));

  auto restored = replace_file(path, opened(from), whole_file_plan(10));
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(read_file(path), "0123456789");
}

TEST(ReplaceFile, FailuresLeaveTheFileAsItWasAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  write_file(path, "0123456789");

  // The old file ends before the range: the copy fails as a read.
  FilePlan past_the_end;
  past_the_end.add(std::string("head"));
  past_the_end.add(OldRange{4, 20});
  // The source is the target itself. The range 4..23 runs past its ten bytes, so the copy reads
  // short and the error carries EIO.
  auto short_read = replace_file(path, opened(path), past_the_end);
  ASSERT_FALSE(short_read.has_value());
  EXPECT_EQ(AppError::from(short_read.error()),
            AppError::other("Đọc tệp thất bại: " + platform::system_error_text(EIO)));
  EXPECT_EQ(read_file(path), "0123456789");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});

  // No folder to create the temporary file in: the new file cannot be written.
  auto nowhere = replace_file(dir.file("gone/clip.mp4"), opened(path), whole_file_plan(10));
  ASSERT_FALSE(nowhere.has_value());
  EXPECT_EQ(AppError::from(nowhere.error()),
            AppError::other("Ghi tệp tạm thất bại: " + platform::system_error_text(ENOENT)));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});
}

}  // namespace
}  // namespace korvel
