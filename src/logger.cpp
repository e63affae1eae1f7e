/*
 * Implements the process-wide logger. Filter parses the KORVEL_LOG directives and, for each
 * target, picks the most specific directive that covers it. Logger writes each event that passes
 * as one line through an spdlog console sink, with a UTC timestamp and a custom level flag five
 * columns wide. install builds the single Logger once and publishes its pointer through an atomic.
 * The free enabled and write functions read that pointer, so calls made before install are
 * silently dropped.
 */
#include "logger.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include "text/unicode.hpp"

namespace korvel::log {

namespace {

std::string_view trim(std::string_view text) {
  // Only space, tab, newline and carriage return count as blanks; any other whitespace stays in
  // the word.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The most verbose level a word lets through (0 for "off"); nothing for a word that is none.
std::optional<int> level_word(std::string_view word) {
  std::string lower;
  // Lowercasing is ASCII-only, so "WARN" and "Warn" both match, while a word containing non-ASCII
  // letters never matches.
  for (char c : word) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // 0 lies below Error (1), so an "off" directive lets no level pass the comparison in enabled.
  if (lower == "off") return 0;
  if (lower == "error") return static_cast<int>(Level::Error);
  if (lower == "warn") return static_cast<int>(Level::Warn);
  if (lower == "info") return static_cast<int>(Level::Info);
  if (lower == "debug") return static_cast<int>(Level::Debug);
  if (lower == "trace") return static_cast<int>(Level::Trace);
  return std::nullopt;
}

// "korvel_lib" covers itself and every "korvel_lib::..." below it.
bool covers(std::string_view directive_target, std::string_view target) {
  // covers("korvel_lib", "korvel_lib::ffmpeg") is true, but "korvel_libx" is not covered: its
  // rest, "x", does not begin with "::".
  if (!target.starts_with(directive_target)) return false;
  std::string_view rest = target.substr(directive_target.size());
  return rest.empty() || rest.starts_with("::");
}

spdlog::level::level_enum spdlog_level(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      return spdlog::level::trace;
  }
  // Reached only for a value outside the enumerators.
  return spdlog::level::info;
}

// The level as the line shows it, right-aligned in five columns.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    // Info, and any level the switch does not list, prints as " INFO", padded to five columns like
    // the others.
    std::string_view word = " INFO";
    switch (msg.level) {
      case spdlog::level::err:
        word = "ERROR";
        break;
      case spdlog::level::warn:
        word = " WARN";
        break;
      case spdlog::level::debug:
        word = "DEBUG";
        break;
      case spdlog::level::trace:
        word = "TRACE";
        break;
      default:
        break;
    }
    dest.append(word.data(), word.data() + word.size());
  }
  // The flag holds no state, so a fresh instance serves as the copy.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelFlag>();
  }
};

std::unique_ptr<Logger>& global() {
  // A function-local static, so the owning pointer is built on first use whatever the order of
  // static initialisation.
  static std::unique_ptr<Logger> logger;
  return logger;
}
// Readers use only this raw pointer. install stores it after global() owns the Logger, with
// release ordering, so an acquire load that sees it also sees a fully built Logger.
std::atomic<Logger*> installed{nullptr};

}  // namespace

// Splits on commas, trims each piece and skips empty pieces, so "" or ",," gives a filter with no
// directives, which enables nothing. For example, "warn, korvel_lib=debug" gives two directives,
// while any single bad piece such as "loud" rejects the whole text.
std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      Directive directive;
      std::size_t equals = piece.find('=');
      std::string_view word = piece;
      if (equals != std::string_view::npos) {
        std::string_view target = trim(piece.substr(0, equals));
        word = trim(piece.substr(equals + 1));
        // An '=' with nothing before it fails the whole parse, so no directive ever has an empty
        // target.
        if (target.empty()) return std::nullopt;
        directive.target = std::string(target);
      }
      auto level = level_word(word);
      if (!level) return std::nullopt;
      directive.max_level = *level;
      filter.directives_.push_back(std::move(directive));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

Filter Filter::from_variable(const char* value) {
  if (value != nullptr && unicode::is_valid_utf8(value)) {
    if (auto filter = parse(value)) return *filter;
  }
  // Unset, not UTF-8, or holding any bad directive all fall back to kDefaultFilter; the
  // dereference holds because "info" always parses.
  return *parse(kDefaultFilter);
}

bool Filter::enabled(std::string_view target, Level level) const {
  // The directive with the longest target covering this one decides; a level without a target
  // counts as the shortest. Among equals the later one wins.
  const Directive* best = nullptr;
  std::size_t best_length = 0;
  for (const Directive& directive : directives_) {
    std::size_t length = 0;
    if (directive.target) {
      if (!covers(*directive.target, target)) continue;
      // The +1 makes every targeted directive outrank the untargeted ones, which have length 0.
      // Example: for "info,korvel_lib=warn,korvel_lib::ffmpeg=trace" and the target
      // korvel_lib::ffmpeg, the lengths are 0, 11 and 19, so trace decides.
      length = directive.target->size() + 1;
    }
    // The >= lets a later directive of equal length replace an earlier one, so "warn,debug"
    // behaves as debug.
    if (best == nullptr || length >= best_length) {
      best = &directive;
      best_length = length;
    }
  }
  // Level values grow with verbosity, so a directive of info (3) passes Warn (2) and refuses Debug
  // (4). No covering directive, or a max_level of 0, means disabled.
  return best != nullptr && static_cast<int>(level) <= best->max_level;
}

Logger::Logger(Filter filter, bool colour, std::FILE* out) : filter_(std::move(filter)) {
  auto sink = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(
      out, colour ? spdlog::color_mode::always : spdlog::color_mode::never);
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelFlag>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %v");
  sink->set_formatter(std::move(formatter));
  sink_ = std::make_shared<spdlog::logger>("korvel", std::move(sink));
  // The spdlog logger passes and flushes every line; filtering has already been done by filter_
  // before an event reaches it.
  sink_->set_level(spdlog::level::trace);
  sink_->flush_on(spdlog::level::trace);
}

Logger::~Logger() = default;

void Logger::write(Level level, std::string_view target, std::string_view message,
                   std::initializer_list<Field> fields) {
  if (!filter_.enabled(target, level)) return;
  // Fields are appended unquoted as " name=value": the message "done" with the field path="/a"
  // becomes "done path=/a".
  std::string line(message);
  for (const Field& field : fields) {
    line += ' ';
    line += field.name;
    line += '=';
    line += field.value;
  }
  sink_->log(spdlog_level(level), spdlog::string_view_t(line.data(), line.size()));
}

bool colour_from_variable(const char* value) {
  // Colour stays on when NO_COLOR is unset, empty or not valid UTF-8; any other value turns it
  // off.
  return value == nullptr || *value == '\0' || !unicode::is_valid_utf8(value);
}

void install() {
  static std::once_flag once;
  // call_once builds the Logger once even when several threads call install together; every later
  // call does nothing.
  std::call_once(once, [] {
    global() = std::make_unique<Logger>(Filter::from_variable(std::getenv(kFilterVariable)),
                                        colour_from_variable(std::getenv("NO_COLOR")), stdout);
    installed.store(global().get(), std::memory_order_release);
  });
}

bool enabled(std::string_view target, Level level) {
  Logger* logger = installed.load(std::memory_order_acquire);
  return logger != nullptr && logger->enabled(target, level);
}

void write(Level level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  Logger* logger = installed.load(std::memory_order_acquire);
  if (logger != nullptr) logger->write(level, target, message, fields);
}

}  // namespace korvel::log
