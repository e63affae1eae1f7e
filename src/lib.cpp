#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "dispatch.hpp"
#include "error.hpp"
#include "ffmpeg.hpp"
#include "logger.hpp"
#include "paths.hpp"
#include "platform/os_error.hpp"
#include "runtime.hpp"
#include "shell/http/plugin_http.hpp"
#include "shell/page/plugins.hpp"
#include "shell/updater/plugin_updater.hpp"
#include "shell/window/application.hpp"
#include "shell/window/thread.hpp"

namespace korvel {

namespace {

constexpr std::string_view kTarget = "korvel_lib";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// A fault the program cannot go on from: its text and place on standard error, then the end
// of the process, with nothing cleaned up.
[[noreturn]] void fatal(std::string_view text,
                        std::source_location where = std::source_location::current()) {
  std::fflush(stdout);
  fmt::print(stderr, "korvel: fatal error at {}:{}: {}\n", where.file_name(), where.line(), text);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

shell::AppContext build_context() {
  std::optional<shell::AppContext> context;
  auto built = shell::run_on_own_thread(kContextStack, "korvel-context", [&context] {
    context.emplace(shell::AppContext{shell::compiled_config(), shell::embedded_assets()});
  });
  if (!built) {
    fatal(fmt::format("unable to create thread with 8MiB stack: {}",
                      platform::system_error_text(built.error())));
  }
  return std::move(*context);
}

void check_ffmpeg_or_end(const std::string& path) {
  if (auto checked = check_ffmpeg_build(path); !checked) {
    const std::string message = checked.error().message();
    log::error(kTarget, "FFmpeg LGPL assertion failed — aborting", {{"error", message}});
    fatal(fmt::format("ffmpeg LGPL assertion failed: {}", message));
  }
}

}  // namespace

void on_setup(const AppHandle& app) {
  log::info(kTarget, "Korvel starting", {{"version", KORVEL_VERSION}});
  auto ffmpeg = app.resolve_resource(kFfmpegResource);
  if (!ffmpeg) {
    log::warn(kTarget, "Bundled ffmpeg not found — dev mode or missing binary",
              {{"error", ffmpeg.error().message()}});
    return;
  }
  // The check runs beside the event loop: the window and the page's first requests do not wait
  // for FFmpeg to start and answer. A failed check still ends the program, with the same lines;
  // only when no thread can be had does it hold the main thread instead.
  try {
    std::thread([path = *ffmpeg] { check_ffmpeg_or_end(path); }).detach();
  } catch (const std::system_error&) {
    check_ffmpeg_or_end(*ffmpeg);
  }
}

void run() {
  log::install();

  auto roots = std::make_shared<TrustedRoots>();
  auto events = std::make_shared<shell::EventHub>();
  AppHandle app{events, executable_dir().value_or(std::string())};
  Runtime runtime;
  Dispatcher dispatcher(roots, app, runtime);

  shell::Builder builder;
  builder.plugin(shell::dialog_plugin())
      .plugin(shell::opener_plugin())
      .plugin(shell::updater_plugin())
      .plugin(shell::http_plugin())
      .events(events)
      .setup([app](shell::Application&) { on_setup(app); })
      .invoke_handler([&dispatcher](std::string_view command, std::string args_json,
                                    std::shared_ptr<CallReply> reply) {
        return dispatcher.invoke_handler(command, std::move(args_json), std::move(reply));
      });

  shell::AppContext context = build_context();
  auto application = builder.build(std::move(context));
  if (!application)
    fatal(fmt::format("error while running korvel application: {}", application.error().message()));
  (*application)->run();
}

}  // namespace korvel
