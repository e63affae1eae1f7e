/*
 * Checks the logger's filter, colour choice and line format. A Filter is built from a variable's
 * value, where null means unset, and decides whether a target and level pass; a table of cases
 * drives one parameterized test over it. The helper written logs one event with two fields to a
 * temporary stream and returns the exact text, so tests can match a whole line or see that nothing
 * was written.
 */
#include "logger.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace korvel::log {
namespace {

struct FilterCase {
  const char* name;
  std::optional<std::string> variable;  // nothing: not set
  const char* target;
  Level level;
  bool enabled;
};

class FilterRules : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterRules, DecidesWhichEventsPass) {
  const FilterCase& c = GetParam();
  // An empty optional becomes nullptr rather than an empty string because the two differ: unset
  // gives the info default for every target, while an empty value blocks even errors.
  Filter filter = Filter::from_variable(c.variable ? c.variable->c_str() : nullptr);
  EXPECT_EQ(filter.enabled(c.target, c.level), c.enabled);
}

// One bad directive throws out the whole value for the info default, so with "debug,loud" Debug is
// blocked and Info passes. Targets match whole path segments: korvel_lib=debug covers
// korvel_lib::ffmpeg, but korvel=debug does not cover korvel_lib. With no global level, uncovered
// targets get nothing; a target's own level overrides the global one. The lambda makes each row's
// name the test name, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Logger, FilterRules,
    ::testing::Values(
        FilterCase{"unset_info_passes", std::nullopt, "korvel_lib", Level::Info, true},
        FilterCase{"unset_debug_blocked", std::nullopt, "korvel_lib", Level::Debug, false},
        FilterCase{"unset_any_target", std::nullopt, "Gtk", Level::Warn, true},
        FilterCase{"empty_blocks_errors", std::string(), "korvel_lib", Level::Error, false},
        FilterCase{"only_commas_blocks", std::string(",,"), "korvel_lib", Level::Error, false},
        FilterCase{"warn_blocks_info", std::string("warn"), "korvel_lib", Level::Info, false},
        FilterCase{"warn_passes_warn", std::string("warn"), "korvel_lib", Level::Warn, true},
        FilterCase{"warn_passes_error", std::string("warn"), "korvel_lib::ffmpeg", Level::Error,
                   true},
        FilterCase{"level_words_any_case", std::string("DEBUG"), "x", Level::Debug, true},
        FilterCase{"off", std::string("off"), "korvel_lib", Level::Error, false},
        FilterCase{"one_invalid_means_info", std::string("debug,loud"), "x", Level::Debug, false},
        FilterCase{"one_invalid_info_passes", std::string("debug,loud"), "x", Level::Info, true},
        FilterCase{"empty_target_invalid", std::string("=debug"), "x", Level::Info, true},
        FilterCase{"empty_level_invalid", std::string("korvel_lib="), "x", Level::Info, true},
        FilterCase{"invalid_utf8_means_info", std::string("warn\xff"), "x", Level::Info, true},
        FilterCase{"target_covers_children", std::string("korvel_lib=debug"), "korvel_lib::ffmpeg",
                   Level::Debug, true},
        FilterCase{"target_not_a_prefix_of_word", std::string("korvel=debug"), "korvel_lib",
                   Level::Error, false},
        FilterCase{"target_only_leaves_others_out", std::string("korvel_lib=trace"), "Gtk",
                   Level::Error, false},
        FilterCase{"specific_target_wins", std::string("korvel_lib=error,korvel_lib::ffmpeg=info"),
                   "korvel_lib::ffmpeg", Level::Info, true},
        FilterCase{"target_beats_global", std::string("info,korvel_lib=off"), "korvel_lib",
                   Level::Error, false},
        FilterCase{"global_for_other_targets", std::string("info,korvel_lib=off"), "Gtk",
                   Level::Info, true},
        FilterCase{"blanks_around_directives", std::string(" warn , korvel_lib = info "),
                   "korvel_lib", Level::Info, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Colour stays on when the value is absent, empty or not valid UTF-8; any other value turns it
// off, even "0".
TEST(Logger, ColourUnlessNoColorHoldsSomething) {
  EXPECT_TRUE(colour_from_variable(nullptr));
  EXPECT_TRUE(colour_from_variable(""));
  EXPECT_TRUE(colour_from_variable("\xff"));  // not valid UTF-8
  EXPECT_FALSE(colour_from_variable("1"));
  EXPECT_FALSE(colour_from_variable("0"));
}

std::string written(bool colour, const char* filter, Level level, std::string_view target) {
  std::FILE* out = std::tmpfile();
  {
    // The inner scope ends the logger before the stream is rewound and read back.
    Logger logger(Filter::from_variable(filter), colour, out);
    logger.write(level, target, "Korvel starting",
                 {{"version", "1.1.6"}, {"path", "/opt/korvel/binaries/ffmpeg"}});
  }
  std::rewind(out);
  std::string text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  std::fclose(out);
  return text;
}

// regex_match must cover the whole text, so the event is exactly one line. It holds UTC time with
// six fraction digits and Z, then the level right-aligned in five columns after one space, which
// puts two spaces before INFO and WARN and one before ERROR. The message follows, then each field
// as key=value in the order given.
TEST(Logger, LineHoldsUtcTimeLevelMessageAndFields) {
  const std::string line = written(false, nullptr, Level::Info, "korvel_lib");
  EXPECT_TRUE(std::regex_match(
      line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO Korvel starting )"
                       R"(version=1\.1\.6 path=/opt/korvel/binaries/ffmpeg\n)")))
      << line;
  EXPECT_NE(written(false, nullptr, Level::Error, "korvel_lib").find(" ERROR Korvel"),
            std::string::npos);
  EXPECT_NE(written(false, nullptr, Level::Warn, "korvel_lib").find("Z  WARN Korvel"),
            std::string::npos);
}

TEST(Logger, ColourCodesOnlyWhenAsked) {
  EXPECT_NE(written(true, nullptr, Level::Info, "korvel_lib").find("\x1b["), std::string::npos);
  EXPECT_EQ(written(false, nullptr, Level::Info, "korvel_lib").find('\x1b'), std::string::npos);
}

// An empty filter value blocks even Error, and warn blocks Info; in both cases the stream stays
// empty, with no partial line.
TEST(Logger, FilteredEventsWriteNothing) {
  EXPECT_EQ(written(false, "", Level::Error, "korvel_lib"), "");
  EXPECT_EQ(written(false, "warn", Level::Info, "korvel_lib"), "");
}

}  // namespace
}  // namespace korvel::log
