#include "platform/folder.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/file_ops.hpp"
#include "support/boxes.hpp"
#include "support/folder.hpp"

namespace korvel {
namespace {

using platform::Cause;
using platform::Folder;

// What the unpacker relies on: a link standing at a name, or in the path of the folder itself,
// is never gone through, whether to open a folder or to create a file.
TEST(PlatformFolder, NeverGoesThroughALink) {
  test::TempDir dir;
  const std::string outside = dir.file("outside");
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("into").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(outside.c_str(), dir.file("into/folder-link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/made").c_str(), dir.file("into/dangling").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("into").c_str(), dir.file("into-link").c_str()), 0);

  auto via_link = Folder::open(dir.file("into-link"));
  ASSERT_FALSE(via_link.has_value());
  EXPECT_EQ(via_link.error().cause, Cause::kLinkInPath);

  auto into = Folder::open(dir.file("into"));
  ASSERT_TRUE(into.has_value()) << into.error().text();
  auto child = into->open_child("folder-link");
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().cause, Cause::kLinkInPath);
  EXPECT_EQ(child.error().what, "open folder " + dir.file("into/folder-link"));

  auto created = into->create_file("dangling", 0644);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().cause, Cause::kExists);
  auto made = into->make_child("folder-link", 0755);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().cause, Cause::kExists);
  EXPECT_TRUE(test::names_in(outside).empty());

  // A path in place of a name could climb out or pass through a link on the way.
  for (const std::string name : {"folder-link/x", "..", "."}) {
    auto refused = into->create_file(name, 0644);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error().code, EINVAL) << name;
  }
  EXPECT_TRUE(test::names_in(outside).empty());
}

TEST(PlatformFolder, ARemovedTreeTakesItsLinksButNotWhatTheyNameAndNothingIsNoFailure) {
  test::TempDir dir;
  const std::string outside = dir.file("outside");
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  test::write_file(outside + "/kept", "kept");
  const std::string tree = dir.file("tree");
  ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((tree + "/sub").c_str(), 0755), 0);
  test::write_file(tree + "/sub/file", "x");
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/sub/to-outside").c_str()), 0);

  auto removed = platform::remove_tree(tree);
  ASSERT_TRUE(removed.has_value()) << removed.error().text();
  EXPECT_EQ(test::names_in(dir.path()), std::vector<std::string>{"outside"});
  EXPECT_EQ(test::names_in(outside), std::vector<std::string>{"kept"});
  EXPECT_TRUE(platform::remove_tree(tree).has_value());
}

}  // namespace
}  // namespace korvel
