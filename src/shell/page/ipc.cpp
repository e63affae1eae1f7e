/*
 * Carries calls and events between the page and the native side: the injected script posts each
 * call as a {"cmd", "args"} JSON text, parse_call_message reads it back, the native answer goes
 * out as an ok or err envelope, and events reach the page as a script that calls the bridge's
 * __deliver with batches of listener ids and payload texts.
 */
#include "shell/page/ipc.hpp"

#include <nlohmann/json.hpp>

namespace korvel::shell {

namespace {

// The bridge defines __KORVEL_IPC__ once, non-writable and frozen, and returns early when it
// already exists; invoke turns rejections and thrown errors into an {"err"} text, and listen
// returns its id at once, deleting the handler if the native side later refuses.
constexpr std::string_view kBridgeScript = R"js((function () {
  'use strict';
  if (window.__KORVEL_IPC__) return;
  var handlers = new Map();
  var nextId = 1;

  function failure(error) {
    return JSON.stringify({ err: String(error && error.message ? error.message : error) });
  }

  function invoke(cmd, argsJson) {
    try {
      var message = JSON.stringify({
        cmd: String(cmd),
        args: argsJson === undefined ? '{}' : String(argsJson),
      });
      return window.webkit.messageHandlers.korvel
        .postMessage(message)
        .then(function (reply) { return String(reply); }, failure);
    } catch (error) {
      return Promise.resolve(failure(error));
    }
  }

  function listen(event, handler) {
    var id = nextId++;
    handlers.set(id, handler);
    invoke('plugin:event|listen', JSON.stringify({ event: String(event), handler: id }))
      .then(function (reply) {
        var answer;
        try { answer = JSON.parse(reply); } catch (error) { answer = { err: String(reply) }; }
        if ('err' in answer) {
          handlers.delete(id);
          console.error('listen ' + event + ' refused: ' + JSON.stringify(answer.err));
        }
      });
    return id;
  }

  function unlisten(id) {
    if (!handlers.delete(id)) return;
    invoke('plugin:event|unlisten', JSON.stringify({ eventId: id }));
  }

  function deliver(batch) {
    for (var i = 0; i < batch.length; i++) {
      var ids = batch[i][0];
      var payload = batch[i][1];
      for (var j = 0; j < ids.length; j++) {
        var handler = handlers.get(ids[j]);
        if (!handler) continue;
        try { handler(payload); } catch (error) { console.error(error); }
      }
    }
  }

  Object.defineProperty(window, '__KORVEL_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, __deliver: deliver }),
  });
})();
)js";

// value_json goes in as is and must already be JSON: envelope("ok", "42") gives {"ok":42}.
std::string envelope(std::string_view key, std::string_view value_json) {
  std::string text = "{\"";
  text += key;
  text += "\":";
  text += value_json;
  text += '}';
  return text;
}

}  // namespace

std::string_view bridge_script() {
  return kBridgeScript;
}

// Parsed without exceptions: bad JSON, a non-object, or cmd and args that are not both texts give
// nothing; args stays unparsed text.
std::optional<CallMessage> parse_call_message(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto cmd = message.find("cmd");
  auto args = message.find("args");
  if (cmd == message.end() || !cmd->is_string() || args == message.end() || !args->is_string()) {
    return std::nullopt;
  }
  return CallMessage{cmd->get<std::string>(), args->get<std::string>()};
}

std::string ok_envelope(std::string_view value_json) {
  return envelope("ok", value_json);
}

std::string err_envelope(std::string_view value_json) {
  return envelope("err", value_json);
}

// For ids 3 and 4 with payload text null the batch gives __deliver([[[3,4],"null"]]): the payload
// reaches the handlers as a string, and the && guard skips the call when the bridge is absent.
std::string delivery_script(const std::vector<Delivery>& batch) {
  std::string script = "window.__KORVEL_IPC__&&window.__KORVEL_IPC__.__deliver([";
  bool first = true;
  for (const auto& [ids, payload] : batch) {
    if (!first) script += ',';
    first = false;
    script += "[[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i != 0) script += ',';
      script += std::to_string(ids[i]);
    }
    script += "],";
    script += json_string(payload);
    script += ']';
  }
  script += "]);";
  return script;
}

}  // namespace korvel::shell
