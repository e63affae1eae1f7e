#pragma once
// The channel between the page and the native side.
//
// The contract the page's bridge (ui/kit/bridge.ts) is written against:
//
//   window.__KORVEL_IPC__.invoke(cmd: string, argsJson: string): Promise<string>
//     Calls a native command ("korvel_read_metadata") or a shell operation
//     ("plugin:<facility>|<operation>") with the JSON text of its argument object. The promise
//     always RESOLVES, with the JSON text of an envelope: {"ok": value} on success,
//     {"err": value} on failure. value is JSON of any kind: a command's result, an AppError
//     object {"kind", "message"}, or a text (a refusal of the permission list,
//     "Command X not found", an invalid-arguments text). Key order inside value is kept.
//
//   window.__KORVEL_IPC__.listen(event: string, handler: (payloadJson: string) => void): number
//   window.__KORVEL_IPC__.unlisten(id: number): void
//     Subscribes to a native event and ends a subscription. Events reach every listener in the
//     order they were emitted, listeners of one event in the order they subscribed. listen
//     registers through the shell operation "plugin:event|listen"; when the permission list
//     refuses it, the handler is dropped and never called.
//
// Events: "korvel://scan-progress", "korvel://write-progress" (command payloads) and
// "korvel://drag-drop" with {"type": "drop", "paths": [native path, ...]} when files are
// dropped on the window.
//
// Shell operations and their arguments:
//   plugin:app|version                  {}                        -> "1.1.6"
//   plugin:dialog|open                  {"title"?, "multiple"?, "directory"?,
//                                        "filters"?: [{"name", "extensions": ["mp4", ...]}]}
//                                       -> null (cancelled) | path | [path, ...] (multiple)
//   plugin:event|listen                 {"event", "handler": id}  -> id
//   plugin:event|unlisten               {"eventId": id}           -> null
//   plugin:opener|reveal_item_in_dir    {"path"} or {"paths": [...]} -> null
//   plugin:opener|open_url              {"url"}                   -> null
//   plugin:window|set_theme             {"theme": "dark" | "light" | null} -> null
//   plugin:window|close                 {}                        -> null
//   plugin:http|...     (shell/http/plugin_http.hpp: the HTTP client)
//   plugin:updater|...  (shell/updater/plugin_updater.hpp: the updater and its
//                       "korvel://updater-download" event)
//
// Native side: the injected script posts {"cmd", "args"} as one JSON text to the script message
// handler "korvel" and receives the envelope text as the reply.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_text.hpp"

namespace korvel::shell {

inline constexpr std::string_view kMessageHandler = "korvel";
inline constexpr std::string_view kDragDropEvent = "korvel://drag-drop";

// The script injected into the program's pages before any of their own scripts run.
std::string_view bridge_script();

struct CallMessage {
  std::string command;
  std::string args_json;
};

// Reads one posted message; nothing when it is not the bridge's form.
std::optional<CallMessage> parse_call_message(std::string_view text);

// json_string (json_text.hpp) gives the JSON text of a text value for an envelope.
std::string ok_envelope(std::string_view value_json);
std::string err_envelope(std::string_view value_json);

// One event as delivered: the ids of the listeners it goes to and its payload text.
using Delivery = std::pair<std::vector<long long>, std::string>;
// The script that hands a batch of events to the page's listeners, in order.
std::string delivery_script(const std::vector<Delivery>& batch);

}  // namespace korvel::shell
