#pragma once
// The shell's own operations that the page may call ("plugin:<facility>|<operation>"), the
// plugins that provide them, and the routing of every call from the page: a shell operation
// only when the permission list grants it, any other name to korvel's command dispatcher.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "error.hpp"
#include "shell/context.hpp"
#include "shell/page/ipc.hpp"
#include "shell/page/permissions.hpp"

namespace korvel::shell {

class MainWindow;
class EventHub;

// What an operation may reach; main thread only.
struct ShellServices {
  const AppConfig* config = nullptr;
  MainWindow* window = nullptr;
  EventHub* events = nullptr;
};

struct OperationCall {
  std::string_view operation;  // "plugin:dialog|open"
  const Permission& grant;
  const nlohmann::json& args;  // always an object
  ShellServices& shell;
  std::shared_ptr<CallReply> reply;

  // Readers of one argument; a missing key is nothing, a key of the wrong type the shell's
  // invalid-arguments text.
  ShellResult<std::optional<std::string>> text(std::string_view key) const;
  ShellResult<std::optional<bool>> flag(std::string_view key) const;
  ShellError invalid(std::string_view key, std::string_view reason) const;
  ShellError missing(std::string_view key) const;

  void resolve(const nlohmann::json& value) const;
  void resolve_null() const { reply->resolve("null"); }
  // Rejects with the error's text as the value.
  void fail(const ShellError& error) const;
};

// Runs on the main thread; answers through call.reply, at once or later.
using Operation = std::function<void(const OperationCall& call)>;

struct Plugin {
  std::string name;  // the facility: "dialog" serves "plugin:dialog|..."
  std::vector<std::pair<std::string, Operation>> operations;
  // Offered each address a link of the page would open in a new window; true when taken.
  std::function<bool(const std::string& address)> open_link;
};

using InvokeHandler = std::function<bool(std::string_view command, std::string args_json,
                                         std::shared_ptr<CallReply>)>;

class OperationRouter {
 public:
  OperationRouter(PermissionList permissions, std::vector<Plugin> plugins, InvokeHandler invoke)
      : permissions_(std::move(permissions)),
        plugins_(std::move(plugins)),
        invoke_(std::move(invoke)) {}

  // One call from a page of the window; answered through reply in every case.
  void route(ShellServices& shell, const Caller& caller, CallMessage message,
             std::shared_ptr<CallReply> reply) const;

  // The first plugin that takes a link for a new window; false when none does.
  bool open_link(const std::string& address) const;

 private:
  const Operation* find(std::string_view operation) const;

  PermissionList permissions_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_;
};

}  // namespace korvel::shell
