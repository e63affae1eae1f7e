/*
 * Routes GLib's structured log messages into the program's logger, mapping GLib levels onto its
 * own levels. Callers can register message prefixes whose warnings are then logged at debug level
 * instead.
 */
#include "shell/window/glib_log.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "logger.hpp"

namespace korvel::shell {

namespace {

// The mutex guards the prefix list, which expect_glib_warning adds to while the writer may be
// reading it.
std::mutex expected_mutex;
std::vector<std::string>& expected_warnings() {
  static std::vector<std::string> prefixes;
  return prefixes;
}

bool expected(std::string_view message) {
  const std::lock_guard lock(expected_mutex);
  return std::ranges::any_of(
      expected_warnings(), [&](const std::string& prefix) { return message.starts_with(prefix); });
}

log::Level level_of(GLogLevelFlags flags) {
  // The most severe flag wins; debug and any other flags fall to Debug.
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return log::Level::Error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return log::Level::Warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return log::Level::Info;
  return log::Level::Debug;
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  // Messages without a GLIB_DOMAIN field are logged under glib.
  std::string_view domain = "glib";
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    const auto* value = static_cast<const char*>(fields[i].value);
    if (value == nullptr) continue;
    // A negative length marks a nul-terminated value.
    const std::string_view text =
        fields[i].length < 0 ? std::string_view(value)
                             : std::string_view(value, static_cast<std::size_t>(fields[i].length));
    if (key == "GLIB_DOMAIN") domain = text;
    if (key == "MESSAGE") message = text;
  }
  log::Level level = level_of(flags);
  if (level == log::Level::Warn && expected(message)) level = log::Level::Debug;
  log::write(level, domain, message);
  // Handled tells GLib not to write the message itself.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void expect_glib_warning(std::string prefix) {
  const std::lock_guard lock(expected_mutex);
  expected_warnings().push_back(std::move(prefix));
}

void route_glib_logs() {
  static std::once_flag once;
  // call_once is used because GLib accepts a writer function only once per process.
  std::call_once(once, [] { g_log_set_writer_func(write, nullptr, nullptr); });
}

}  // namespace korvel::shell
