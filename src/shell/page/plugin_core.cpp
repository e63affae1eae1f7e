/*
 * Provides the three core plugins: the application's version, the page's event listeners, and the
 * window's theme and closing. Each operation reads its arguments through the OperationCall readers
 * and fails the call on the first bad one. Otherwise it acts on the shell services and answers
 * through the reply.
 */
#include <string>

#include "shell/page/plugins.hpp"
#include "shell/window/events.hpp"
#include "shell/window/main_thread.hpp"
#include "shell/window/window.hpp"

namespace korvel::shell {

namespace {

// Unlike text and flag, this reader treats a missing key as an error, since both listen and
// unlisten need an id. Only JSON integers pass, so 3.0 or "3" is refused.
ShellResult<long long> listener_id(const OperationCall& call, std::string_view key) {
  auto it = call.args.find(key);
  if (it == call.args.end()) {
    return std::unexpected(call.missing(key));
  }
  if (!it->is_number_integer()) return std::unexpected(call.invalid(key, "expected an integer"));
  return it->get<long long>();
}

void listen(const OperationCall& call) {
  auto event = call.text("event");
  if (!event) return call.fail(event.error());
  if (!event->has_value() || (*event)->empty()) {
    return call.fail(call.invalid("event", "expected a non-empty event name"));
  }
  auto id = listener_id(call, "handler");
  if (!id) return call.fail(id.error());
  // The id the page chose is stored with the event name and sent back as the answer, so the page
  // uses the same number to unlisten later.
  call.shell.events->listen(*id, std::move(**event));
  call.resolve(*id);
}

void unlisten(const OperationCall& call) {
  auto id = listener_id(call, "eventId");
  if (!id) return call.fail(id.error());
  call.shell.events->unlisten(*id);
  call.resolve_null();
}

void set_theme(const OperationCall& call) {
  auto theme = call.text("theme");
  if (!theme) return call.fail(theme.error());
  // A missing theme passes std::nullopt to the window. Only "dark" and "light" get through,
  // mapping to true and false.
  if (theme->has_value() && **theme != "dark" && **theme != "light") {
    return call.fail(call.invalid("theme", "expected \"dark\", \"light\" or null"));
  }
  call.shell.window->set_theme(theme->has_value() ? std::optional<bool>(**theme == "dark")
                                                  : std::nullopt);
  call.resolve_null();
}

void close(const OperationCall& call) {
  call.resolve_null();
  // At a later turn, so that the answer leaves first.
  MainWindow* window = call.shell.window;
  dispatch([window] { window->close(); });
}

}  // namespace

Plugin app_plugin() {
  return {"app",
          {{"version",
            [](const OperationCall& call) { call.resolve(call.shell.config->version.text); }}},
          {}};
}

Plugin event_plugin() {
  return {"event", {{"listen", listen}, {"unlisten", unlisten}}, {}};
}

Plugin window_plugin() {
  return {"window", {{"set_theme", set_theme}, {"close", close}}, {}};
}

}  // namespace korvel::shell
