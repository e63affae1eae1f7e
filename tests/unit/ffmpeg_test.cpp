/*
 * Runs check_ffmpeg_build against small shell scripts that print chosen text to standard output
 * and standard error and exit with a chosen status, so each case controls exactly what the check
 * reads. The fixture makes a fresh folder under the system temp directory before each test and
 * removes it afterwards, and stand_in numbers its scripts so one test can make many of them. The
 * cases show that a banned configure flag found in either stream, or across the join of the two,
 * fails the check whatever the exit status. A missing file and a file that cannot be executed give
 * different error kinds.
 */
#include "ffmpeg.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// A folder of stand-in FFmpeg scripts, removed with the test.
class FfmpegCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep concurrent runs, and different tests in one run, from
    // sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("korvel-ffmpeg-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A script that writes out to standard output, err to standard error (both without a final
  // newline) and exits with status.
  std::string stand_in(const std::string& out, const std::string& err, int status = 0) {
    const fs::path path = dir_ / ("ffmpeg-" + std::to_string(count_++));
    // The text is placed between single quotes in the script, so out and err must not contain a
    // single quote.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s' '" << out << "'\nprintf '%s' '" << err
                        << "' >&2\nexit " << status << "\n";
    // owner_all includes the execute bit; without it the script could not be started.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  fs::path dir_;
  int count_ = 0;
};

std::string banned_text(const char* feature) {
  // The expected text is the prefix that AppError::ffmpeg_invalid puts in front, followed by the
  // check's own sentence, with feature given without its leading dashes.
  return std::string("Bộ xử lý video không hợp lệ: Bundled ffmpeg has banned build feature '") +
         feature + "'. Expected LGPL build (no GPL/nonfree flags).";
}

TEST_F(FfmpegCheck, OutputDecides) {
  struct Case {
    const char* name;
    std::string out, err;
    int status;
    std::optional<const char*> banned;  // nothing: the check passes
  };
  // "--enable-gplv3" is reported as enable-gpl, so a flag matches when it begins with the banned
  // name. When both flags appear, enable-gpl is reported even though nonfree comes first.
  // Upper-case flags are not matched.
  const Case cases[] = {
      {"lgpl_build", "ffmpeg version 6.1 configuration: --enable-shared --disable-everything", "",
       0, std::nullopt},
      {"gpl", "configuration: --enable-gpl --enable-libx264", "", 0, "enable-gpl"},
      {"gpl_version_3", "configuration: --enable-gplv3", "", 0, "enable-gpl"},
      {"both_names_gpl", "--enable-nonfree --enable-gpl", "", 0, "enable-gpl"},
      {"nonfree", "--enable-nonfree", "", 0, "enable-nonfree"},
      {"only_in_stderr", "ffmpeg version 6", "--enable-gpl", 0, "enable-gpl"},
      {"split_across_streams", "--enable-", "gpl", 0, "enable-gpl"},
      {"upper_case_not_found", "--ENABLE-GPL --Enable-Nonfree", "", 0, std::nullopt},
      {"silent_failure_passes", "", "", 1, std::nullopt},
      {"failure_status_with_gpl", "--enable-gpl", "", 3, "enable-gpl"},
  };
  for (const Case& c : cases) {
    auto result = check_ffmpeg_build(stand_in(c.out, c.err, c.status));
    if (!c.banned) {
      // The streamed message is built only when the expectation fails, so error() is read only
      // when there is an error.
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
      continue;
    }
    // ASSERT leaves the test at the first case that wrongly passes, before error() is read on a
    // success.
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind(), AppError::Kind::FfmpegInvalid) << c.name;
    EXPECT_EQ(result.error().message(), banned_text(*c.banned)) << c.name;
  }
}

TEST_F(FfmpegCheck, MissingExecutable) {
  // Nothing is created at this path, so the check reports FfmpegMissing rather than an I/O error.
  auto result = check_ffmpeg_build((dir_ / "ffmpeg").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), AppError::Kind::FfmpegMissing);
}

TEST_F(FfmpegCheck, ExecutableThatCannotStart) {
  const fs::path path = dir_ / "ffmpeg";
  std::ofstream(path) << "not a program";
  // With only read and write bits the file exists but cannot be started. The check reports this as
  // Io, with the operating system's error text.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  auto result = check_ffmpeg_build(path.string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), AppError::Kind::Io);
  EXPECT_NE(result.error().message().find("(os error"), std::string::npos);
}

}  // namespace
}  // namespace korvel
