#include "setup.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "fatal.hpp"
#include "ffmpeg.hpp"
#include "logger.hpp"

namespace korvel {

namespace {

constexpr std::string_view kTarget = "korvel_lib";

void check_ffmpeg_or_end(const std::string& path) {
  if (auto checked = check_ffmpeg_build(path); !checked) {
    const std::string message = checked.error().message();
    log::error(kTarget, "FFmpeg LGPL assertion failed — aborting", {{"error", message}});
    fatal(fmt::format("ffmpeg LGPL assertion failed: {}", message));
  }
}

}  // namespace

void on_setup(const AppHandle& app, Dispatcher& dispatcher) {
  log::info(kTarget, "Korvel starting", {{"version", KORVEL_VERSION}});
  auto ffmpeg = app.resolve_resource(kFfmpegResource);
  if (!ffmpeg) {
    log::warn(kTarget, "Bundled ffmpeg not found — dev mode or missing binary",
              {{"error", ffmpeg.error()}});
    dispatcher.open();
    return;
  }
  // The check runs beside the event loop, so the window paints and the page boots while FFmpeg
  // starts and answers; the program's commands wait for it: the dispatcher holds every call
  // until the check has passed, and a failed check ends the program with none of them answered.
  // Only when no thread can be had does the check hold the main thread instead.
  auto check = [path = *ffmpeg, &dispatcher] {
    check_ffmpeg_or_end(path);
    dispatcher.open();
  };
  try {
    std::thread(check).detach();
  } catch (const std::system_error&) {
    check();
  }
}

}  // namespace korvel
