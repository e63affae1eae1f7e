#include "platform/process.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "io_error.hpp"
#include "support/boxes.hpp"

namespace korvel::platform {
namespace {

using test::TempDir;

OsResult<ProcessOutput> sh(const std::string& script) {
  return run_process("/bin/sh", {"-c", script});
}

TEST(RunProcess, ReportsExitStatusAndBothStreamsSeparately) {
  auto out = sh("printf 'to out'; printf 'to err' >&2; exit 3");
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_EQ(out->exit_status, 3);
  EXPECT_FALSE(out->signalled);
  EXPECT_EQ(out->stdout_bytes, "to out");
  EXPECT_EQ(out->stderr_bytes, "to err");
}

TEST(RunProcess, PassesArgumentsVerbatimWithoutAShell) {
  // Quotes, blanks, globs and a $ reach the program as they are, one argument each.
  auto out = run_process("/usr/bin/printf", {"[%s]", "a b", "*", "$HOME", "'x'", ""});
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_EQ(out->exit_status, 0);
  EXPECT_EQ(out->stdout_bytes, "[a b][*][$HOME]['x'][]");
}

TEST(RunProcess, StdinIsEmpty) {
  // A child that reads its input ends at once instead of waiting for ours.
  auto out = sh("cat; echo done");
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_EQ(out->stdout_bytes, "done\n");
}

TEST(RunProcess, ReadsLargeOutputOnBothStreamsWithoutDeadlock) {
  // Far more than a pipe buffer on each stream, stderr first, so a reader that drained one
  // stream to its end before the other would block for ever.
  auto out =
      sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o");
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_EQ(out->exit_status, 0);
  EXPECT_EQ(out->stdout_bytes, std::string(2000000, 'o'));
  EXPECT_EQ(out->stderr_bytes, std::string(3000000, 'e'));
}

TEST(RunProcess, ChildEndedByASignal) {
  auto out = sh("kill -9 $$");
  ASSERT_TRUE(out.has_value()) << out.error().text();
  EXPECT_TRUE(out->signalled);
  EXPECT_EQ(out->exit_status, 128 + 9);
}

TEST(RunProcess, ReportsTheErrnoWhenTheProgramCannotStart) {
  TempDir dir;
  std::string plain = dir.file("plain.txt");  // not executable
  test::write_file(plain, "hello");
  std::string garbage = dir.file("garbage");  // executable, but no program format
  test::write_file(garbage, "\x01\x02\x03\x04 not a program");
  ASSERT_EQ(::chmod(garbage.c_str(), 0755), 0);

  struct Case {
    std::string path;
    int expected_errno;
  } cases[] = {
      {dir.file("missing"), ENOENT}, {"", ENOENT},       {plain, EACCES},
      {dir.path(), EACCES},          {garbage, ENOEXEC},
  };
  for (const Case& c : cases) {
    auto out = run_process(c.path, {"-version"});
    ASSERT_FALSE(out.has_value()) << c.path;
    EXPECT_EQ(to_app_error(out.error()), io_error(c.expected_errno)) << c.path;
  }
}

TEST(RunProcess, LeavesNoChildBehind) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(sh("exit 0").has_value());
  // Every child has been waited for: there is nothing left to wait for.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace korvel::platform
