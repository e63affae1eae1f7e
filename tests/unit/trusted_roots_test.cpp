#include <filesystem>

#include <gtest/gtest.h>

#include "paths.hpp"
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
  return r ? "pass" : r.error();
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

TEST(PathWithin, ComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {"/a/b/c", "/a/b", true},  {"/a/b", "/a/b", true},   {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},     {"/x/y", "/", true},      {"/a/B", "/a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_within(c.path, c.root), c.inside) << c.path << " in " << c.root;
  }
}

}  // namespace
}  // namespace korvel
