// What the file operations fail with above platform/: the system's text in an AppError of kind
// "io", and the cause for the few failures a caller acts on.
#include "platform/os_error.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "io_error.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "platform/new_file.hpp"
#include "platform/no_follow.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

using platform::Cause;

TEST(PlatformErrors, CarryTheSystemTextAndTheCauseACallerActsOn) {
  test::TempDir dir;
  const std::string a = dir.file("a.mp4"), b = dir.file("b.mp4");
  test::write_file(a, "aaaa");
  test::write_file(b, "bbbb");

  // A name that is taken: the claim of a free name moves on to the next one on this cause.
  auto copied = platform::copy_file_new(a, b);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().cause, Cause::kExists);
  EXPECT_EQ(to_app_error(copied.error()).message(), "Lỗi đọc file: File exists (os error 17)");
  auto renamed = platform::rename_no_replace(a, b);
  ASSERT_FALSE(renamed.has_value());
  EXPECT_EQ(renamed.error().cause, Cause::kExists);
  auto linked = platform::link_file(a, b);
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error().cause, Cause::kExists);
  EXPECT_EQ(test::read_file(b), "bbbb");

  // A link in the path: the update stops as for a file changed since it was allowed.
  const std::string link = dir.file("link.mp4");
  ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);
  auto through_link = platform::file_without_links(link);
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error().cause, Cause::kLinkInPath);
  auto below_file = platform::file_without_links(a + "/x.mp4");
  ASSERT_FALSE(below_file.has_value());
  EXPECT_EQ(below_file.error().cause, Cause::kLinkInPath);

  // Everything else is the system's error alone, with what was tried, and above platform an
  // "io" AppError with the system's text.
  auto missing = platform::remove_file(dir.file("missing.mp4"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().cause, Cause::kOther);
  EXPECT_EQ(missing.error().what, "remove " + dir.file("missing.mp4"));
  EXPECT_EQ(to_app_error(missing.error()).kind(), AppError::Kind::Io);
  EXPECT_EQ(to_app_error(missing.error()).detail(), "No such file or directory (os error 2)");
  auto facts = platform::file_facts(dir.file("missing.mp4"));
  ASSERT_FALSE(facts.has_value());
  EXPECT_EQ(to_app_error(facts.error()), io_error(ENOENT));
}

TEST(PlatformErrors, ACopyTellsAFailedReadOfItsSourceFromAFailedWrite) {
  test::TempDir dir;
  const std::string source_path = dir.file("source.mp4");
  test::write_file(source_path, "12345678");
  auto source = platform::File::open_read(source_path);
  ASSERT_TRUE(source.has_value());
  auto out = platform::NewFile::create_like(dir.file("new.mp4"), *source);
  ASSERT_TRUE(out.has_value());

  // The source ends before the range: a read failure, not one of the new file.
  auto past_end = out->append_range(*source, 4, 100);
  ASSERT_FALSE(past_end.has_value());
  EXPECT_EQ(past_end.error().cause, Cause::kSourceRead);
  EXPECT_EQ(to_app_error(past_end.error()), short_read_error());
  EXPECT_TRUE(out->append_range(*source, 0, 8).has_value());
}

}  // namespace
}  // namespace korvel
