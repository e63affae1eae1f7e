#include <filesystem>

#include <gtest/gtest.h>

#include "io_error.hpp"
#include "paths.hpp"
#include "platform/file.hpp"
#include "platform/no_follow.hpp"
#include "platform/os_error.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr const char* kInvalid = "Đường dẫn không hợp lệ";
constexpr const char* kEmpty = "Chưa có thư mục nào được mở. Vui lòng mở thư mục trước.";
constexpr const char* kOutside = "Đường dẫn nằm ngoài thư mục đã được phép truy cập.";

std::string check_text(const TrustedRoots& roots, const std::string& path) {
  auto r = roots.check(path);
  return r ? "pass" : r.error().message();
}

TEST(TrustedRoots, EmptyListAndMissingPaths) {
  TempDir dir;
  write_file(dir.file("a.mp4"), "x");
  TrustedRoots roots;
  // Canonicalisation comes before the emptiness test.
  EXPECT_EQ(check_text(roots, dir.file("missing.mp4")), kInvalid);
  EXPECT_EQ(check_text(roots, dir.file("a.mp4")), kEmpty);
  EXPECT_EQ(check_text(roots, ""), kInvalid);
  roots.add(dir.file("missing.mp4"));
  roots.add("");
  EXPECT_TRUE(roots.entries().empty());
}

TEST(TrustedRoots, FolderContainsEverythingBelowItButNotItsPrefixSibling) {
  TempDir dir;
  fs::create_directories(dir.file("Videos/deep/er"));
  fs::create_directories(dir.file("Videos2"));
  write_file(dir.file("Videos/deep/er/a.mp4"), "x");
  write_file(dir.file("Videos2/b.mp4"), "x");
  TrustedRoots roots;
  roots.add(dir.file("Videos"));
  EXPECT_EQ(check_text(roots, dir.file("Videos/deep/er/a.mp4")), "pass");
  EXPECT_EQ(check_text(roots, dir.file("Videos")), "pass");
  EXPECT_EQ(check_text(roots, dir.file("Videos2/b.mp4")), kOutside);
  // ".." that leaves the folder is resolved before the comparison.
  EXPECT_EQ(check_text(roots, dir.file("Videos/../Videos2/b.mp4")), kOutside);
}

TEST(TrustedRoots, FileEntryLetsOnlyItselfThrough) {
  TempDir dir;
  write_file(dir.file("a.mp4"), "x");
  write_file(dir.file("b.mp4"), "x");
  TrustedRoots roots;
  roots.add(dir.file("a.mp4"));
  EXPECT_EQ(check_text(roots, dir.file("a.mp4")), "pass");
  EXPECT_EQ(check_text(roots, dir.file("b.mp4")), kOutside);
}

TEST(TrustedRoots, OtherSpellingsOfOneFolderAreListedOnce) {
  TempDir dir;
  fs::create_directories(dir.file("v/sub"));
  fs::create_directory_symlink(dir.file("v"), dir.file("link"));
  TrustedRoots roots;
  roots.add(dir.file("v"));
  roots.add(dir.file("v/"));
  roots.add(dir.file("v/sub/.."));
  roots.add(dir.file("link"));
  ASSERT_EQ(roots.entries().size(), 1u);
  EXPECT_EQ(roots.entries()[0], fs::canonical(dir.file("v")).string());
}

TEST(TrustedRoots, LinkPointingOutsideIsJudgedByItsTarget) {
  TempDir dir;
  fs::create_directories(dir.file("open"));
  fs::create_directories(dir.file("private"));
  write_file(dir.file("private/secret.mp4"), "x");
  fs::create_symlink(dir.file("private/secret.mp4"), dir.file("open/innocent.mp4"));
  TrustedRoots roots;
  roots.add(dir.file("open"));
  EXPECT_EQ(check_text(roots, dir.file("open/innocent.mp4")), kOutside);
}

// What the check passes is the file it judged: the canonical path, links resolved, which is the
// file the write command then writes. A text with a NUL in it names no file.
TEST(TrustedRoots, CheckAnswersTheFileItApproved) {
  TempDir dir;
  fs::create_directories(dir.file("open/real"));
  write_file(dir.file("open/real/a.mp4"), "x");
  fs::create_symlink(dir.file("open/real/a.mp4"), dir.file("open/alias.mp4"));
  TrustedRoots roots;
  roots.add(dir.file("open"));
  const std::string file = fs::canonical(dir.file("open/real/a.mp4")).string();
  EXPECT_EQ(roots.check(dir.file("open/alias.mp4")), file);
  EXPECT_EQ(roots.check(dir.file("open/real/../real/a.mp4")), file);
  EXPECT_EQ(check_text(roots, dir.file("open/real/a.mp4") + std::string(1, '\0') + "/.."),
            kInvalid);
  roots.add(dir.file("open/real/a.mp4") + std::string(1, '\0'));
  EXPECT_EQ(roots.entries().size(), 1u);
}

// Links to folders: one that stays inside a listed folder passes, one that leads out of it is
// judged by where it leads, and listing through a link lists the folder it names.
TEST(TrustedRoots, FolderLinksAreJudgedByWhereTheyLead) {
  TempDir dir;
  fs::create_directories(dir.file("open/real"));
  fs::create_directories(dir.file("private"));
  write_file(dir.file("open/real/a.mp4"), "x");
  write_file(dir.file("private/b.mp4"), "x");
  fs::create_directory_symlink(dir.file("open/real"), dir.file("open/inner"));
  fs::create_directory_symlink(dir.file("private"), dir.file("open/out"));
  fs::create_directory_symlink(dir.file("open"), dir.file("via"));
  TrustedRoots roots;
  roots.add(dir.file("via"));
  ASSERT_EQ(roots.entries(), std::vector{fs::canonical(dir.file("open")).string()});
  EXPECT_EQ(check_text(roots, dir.file("open/inner/a.mp4")), "pass");
  EXPECT_EQ(check_text(roots, dir.file("via/inner/a.mp4")), "pass");
  EXPECT_EQ(check_text(roots, dir.file("open/out/b.mp4")), kOutside);
  EXPECT_EQ(check_text(roots, dir.file("open/inner/../../private/b.mp4")), kOutside);
}

// A file listed as it was opened is the file that was read: a folder swapped for a link after
// the open changes neither what is listed nor what a later check of the path finds.
TEST(TrustedRoots, OpenedFileIsListedWhereItWasOpened) {
  TempDir dir;
  fs::create_directories(dir.file("open/clips"));
  fs::create_directories(dir.file("private"));
  write_file(dir.file("open/clips/a.mp4"), "x");
  write_file(dir.file("private/a.mp4"), "x");
  auto opened = platform::File::open_read(dir.file("open/clips/a.mp4"));
  ASSERT_TRUE(opened.has_value());
  fs::rename(dir.file("open/clips"), dir.file("open/moved"));
  fs::create_directory_symlink(dir.file("private"), dir.file("open/clips"));

  TrustedRoots roots;
  roots.add(*opened, dir.file("open/clips/a.mp4"));
  const std::string moved = fs::canonical(dir.file("open/moved/a.mp4")).string();
  ASSERT_EQ(roots.entries(), std::vector{moved});
  EXPECT_EQ(check_text(roots, dir.file("open/clips/a.mp4")), kOutside);
  EXPECT_EQ(check_text(roots, dir.file("open/moved/a.mp4")), "pass");
}

// What the check approved is opened without following links, so a link swapped in after the
// check, for the file or for one of its folders, is refused rather than followed.
TEST(TrustedRoots, LinkSwappedInAfterTheCheckIsRefused) {
  TempDir dir;
  fs::create_directories(dir.file("open/clips"));
  fs::create_directories(dir.file("private"));
  write_file(dir.file("open/clips/a.mp4"), "x");
  write_file(dir.file("private/a.mp4"), "x");
  TrustedRoots roots;
  roots.add(dir.file("open"));
  auto approved = roots.check(dir.file("open/clips/a.mp4"));
  ASSERT_TRUE(approved.has_value());

  fs::rename(dir.file("open/clips"), dir.file("open/moved"));
  fs::create_directory_symlink(dir.file("private"), dir.file("open/clips"));
  auto through_folder = platform::File::open_read_no_links(*approved);
  ASSERT_FALSE(through_folder.has_value());
  EXPECT_EQ(to_app_error(through_folder.error()), io_error(ELOOP));

  fs::remove(dir.file("open/clips"));
  fs::create_directories(dir.file("open/clips"));
  fs::create_symlink(dir.file("private/a.mp4"), dir.file("open/clips/a.mp4"));
  auto as_file = platform::File::open_read_no_links(*approved);
  ASSERT_FALSE(as_file.has_value());
  EXPECT_EQ(to_app_error(as_file.error()), io_error(ELOOP));
  EXPECT_EQ(check_text(roots, dir.file("open/clips/a.mp4")), kOutside);
}

// The canonical path of an open file is the one the system resolved when it was opened; a file
// removed since has none.
TEST(CanonicalPath, OfAnOpenFile) {
  TempDir dir;
  fs::create_directories(dir.file("real"));
  write_file(dir.file("real/a.mp4"), "x");
  fs::create_directory_symlink(dir.file("real"), dir.file("link"));
  const std::string real = fs::canonical(dir.file("real/a.mp4")).string();
  EXPECT_EQ(platform::canonical_path(dir.file("link/../link/a.mp4")), real);
  EXPECT_EQ(platform::canonical_path(dir.file("link/a.mp4/")), std::nullopt);
  auto opened = platform::File::open_read(dir.file("link/a.mp4"));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(platform::canonical_path(*opened), real);
  fs::remove(real);
  EXPECT_EQ(platform::canonical_path(*opened), std::nullopt);
  EXPECT_EQ(platform::canonical_path(dir.file("link/a.mp4")), std::nullopt);
}

TEST(PathWithin, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {"/a/b/c", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},    {"/x/y", "/", true},    {"/a/B", "/a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_within(c.path, c.root), c.inside) << c.path << " in " << c.root;
  }
}

}  // namespace
}  // namespace korvel
