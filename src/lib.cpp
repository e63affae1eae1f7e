/*
 * Wires the application together. It installs the logger and creates the shared trusted roots,
 * event hub, runtime and a dispatcher started in its held mode. It then registers the shell
 * plugins, the setup hook and the command handler, builds the context on a thread with a large
 * stack, and runs the event loop. The setup hook and every invoked command go through the same
 * dispatcher, which lives on run's stack.
 */
#include "lib.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "dispatch.hpp"
#include "fatal.hpp"
#include "logger.hpp"
#include "paths.hpp"
#include "platform/os_error.hpp"
#include "runtime.hpp"
#include "setup.hpp"
#include "shell/http/plugin_http.hpp"
#include "shell/page/plugins.hpp"
#include "shell/updater/plugin_updater.hpp"
#include "shell/window/application.hpp"
#include "shell/window/thread.hpp"

namespace korvel {

namespace {

// The 8 MiB stack size that the fatal message below names.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

shell::AppContext build_context() {
  std::optional<shell::AppContext> context;
  // The lambda fills context by reference; it is read below only after the call reports success.
  auto built = shell::run_on_own_thread(kContextStack, "korvel-context", [&context] {
    context.emplace(shell::AppContext{shell::compiled_config(), shell::embedded_assets()});
  });
  if (!built) {
    fatal(fmt::format("unable to create thread with 8MiB stack: {}",
                      platform::system_error_text(built.error())));
  }
  return std::move(*context);
}

}  // namespace

void run() {
  // The logger is installed before anything else, because log calls made before install are
  // dropped.
  log::install();

  auto roots = std::make_shared<TrustedRoots>();
  auto events = std::make_shared<shell::EventHub>();
  // When the executable's folder cannot be found, the empty string is used in its place.
  AppHandle app{events, executable_dir().value_or(std::string())};
  Runtime runtime;
  Dispatcher dispatcher(roots, app, runtime, Dispatcher::Start::kHeld);

  shell::Builder builder;
  builder.plugin(shell::dialog_plugin())
      .plugin(shell::opener_plugin())
      .plugin(shell::updater_plugin())
      .plugin(shell::http_plugin())
      .events(events)
      .setup([app, &dispatcher](shell::Application&) { on_setup(app, dispatcher); })
      .invoke_handler([&dispatcher](std::string_view command, std::string args_json,
                                    std::shared_ptr<CallReply> reply) {
        return dispatcher.invoke_handler(command, std::move(args_json), std::move(reply));
      });

  shell::AppContext context = build_context();
  auto application = builder.build(std::move(context));
  // fatal does not return, so the dereference on the next line runs only for a successful build.
  if (!application)
    fatal(fmt::format("error while running korvel application: {}", application.error()));
  (*application)->run();
}

}  // namespace korvel
