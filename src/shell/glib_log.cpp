/*
 * Installs a GLib structured-log writer that turns each record into one korvel log line, mapping
 * GLib's level flags to a logger level and its domain and message fields to target and text.
 */
#include "shell/glib_log.hpp"

#include <mutex>
#include <string>
#include <string_view>

#include <glib.h>

#include "logger.hpp"

namespace korvel::shell {

namespace {

log::Level level_of(GLogLevelFlags flags) {
  // Critical counts as an error; debug and any flag not listed fall to Debug.
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return log::Level::Error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return log::Level::Warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return log::Level::Info;
  return log::Level::Debug;
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain = "glib";
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    const auto* value = static_cast<const char*>(fields[i].value);
    if (value == nullptr) continue;
    // A negative length marks a NUL-terminated value; otherwise the value is exactly that many
    // bytes.
    const std::string_view text =
        fields[i].length < 0 ? std::string_view(value)
                             : std::string_view(value, static_cast<std::size_t>(fields[i].length));
    // Without a GLIB_DOMAIN field the target stays "glib".
    if (key == "GLIB_DOMAIN") domain = text;
    if (key == "MESSAGE") message = text;
  }
  log::write(level_of(flags), domain, message);
  // Reporting the record as handled keeps GLib from writing it again itself.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_logs() {
  static std::once_flag once;
  std::call_once(once, [] { g_log_set_writer_func(write, nullptr, nullptr); });
}

}  // namespace korvel::shell
