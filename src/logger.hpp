#pragma once
// The process-wide logger: one line per event on standard output, "<UTC time> <LEVEL> <message>
// name=value ...". Which events pass is decided by a filter read once from the environment
// variable KORVEL_LOG:
//
//   not set, or not valid UTF-8        "info"
//   set and empty (or only commas)     no directive: nothing at all is logged
//   comma-separated directives         exactly those; each is a level ("warn"), which applies to
//                                      every target, or "target=level", which applies to that
//                                      target and the targets below it ("korvel_lib" covers
//                                      "korvel_lib::ffmpeg"); the most specific one wins
//   any directive not valid            the whole variable is set aside: "info"
//
// Levels: error, warn, info, debug, trace and off (any letter case). Lines carry colour codes
// unless NO_COLOR holds a non-empty value.

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace korvel::log {

inline constexpr const char* kFilterVariable = "KORVEL_LOG";
inline constexpr std::string_view kDefaultFilter = "info";

enum class Level { Error = 1, Warn, Info, Debug, Trace };

struct Field {
  std::string_view name;
  std::string value;
};

class Filter {
 public:
  // The filter a value of the variable gives (nullptr: the variable is not set).
  static Filter from_variable(const char* value);
  // The directives of text; nothing when one of them is not valid.
  static std::optional<Filter> parse(std::string_view text);

  bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::optional<std::string> target;  // nothing: every target
    int max_level = 0;                  // 0: off
  };
  std::vector<Directive> directives_;
};

class Logger {
 public:
  Logger(Filter filter, bool colour, std::FILE* out);
  ~Logger();

  bool enabled(std::string_view target, Level level) const {
    return filter_.enabled(target, level);
  }
  void write(Level level, std::string_view target, std::string_view message,
             std::initializer_list<Field> fields);

 private:
  Filter filter_;
  std::shared_ptr<spdlog::logger> sink_;
};

// Installs the process-wide logger from KORVEL_LOG and NO_COLOR; only the first call counts.
void install();
// Colour is on unless value (NO_COLOR's, nullptr when not set) is non-empty valid UTF-8.
bool colour_from_variable(const char* value);

// Writes through the process-wide logger; nothing before install().
bool enabled(std::string_view target, Level level);
void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

inline void error(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  write(Level::Error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  write(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message,
                 std::initializer_list<Field> fields = {}) {
  write(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message,
                  std::initializer_list<Field> fields = {}) {
  write(Level::Debug, target, message, fields);
}

}  // namespace korvel::log
