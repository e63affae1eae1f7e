/*
 * Hands each call from the page to its target: route sends commands without the "plugin:" prefix
 * to the program's own handler, and only for the program's own pages; operations are first
 * authorized against the permission list, then looked up by facility and name, then given their
 * arguments as a JSON object together with the grant. OperationCall's helpers read optional
 * arguments and answer through the shared reply.
 */
#include "shell/page/operations.hpp"

#include <fmt/format.h>

#include "dispatch.hpp"
#include "json_text.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

// Absent and null both give nothing; only a present value of the wrong type is an error.
ShellResult<std::optional<std::string>> OperationCall::text(std::string_view key) const {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(ShellError(invalid(key, "expected a string")));
  return it->get<std::string>();
}

ShellResult<std::optional<bool>> OperationCall::flag(std::string_view key) const {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) return std::unexpected(ShellError(invalid(key, "expected a boolean")));
  return it->get<bool>();
}

ShellError OperationCall::invalid(std::string_view key, std::string_view reason) const {
  return ShellError(invalid_args_text(operation, key, reason));
}

ShellError OperationCall::missing(std::string_view key) const {
  return ShellError(invalid_args_text(operation, key, missing_key_reason(operation, key)));
}

void OperationCall::resolve(const nlohmann::json& value) const {
  reply->resolve(compact_json(value));
}

void OperationCall::fail(const ShellError& error) const {
  reply->reject(json_string(error.message()));
}

// The grant is checked before the operation is looked up, so a call without permission is refused
// as such even when no such operation exists; the arguments are parsed only after both checks.
void OperationRouter::route(ShellServices& shell, const Caller& caller, CallMessage message,
                            std::shared_ptr<CallReply> reply) const {
  const std::string& command = message.command;
  if (!command.starts_with(kPluginPrefix)) {
    // korvel's own commands need no grant, but only the program's own pages may call them.
    if (!caller.own_page) {
      reply->reject(json_string(fmt::format("{} not allowed from remote content", command)));
      return;
    }
    // invoke_ returning false means the command is unknown.
    if (!invoke_(command, std::move(message.args_json), reply)) {
      reply->reject(json_string(command_not_found_text(command)));
    }
    return;
  }

  auto grant = permissions_.authorize(command, caller);
  if (!grant) {
    reply->reject(json_string(grant.error().message()));
    return;
  }
  const Operation* operation = find(command);
  if (operation == nullptr) {
    reply->reject(json_string(command_not_found_text(command)));
    return;
  }
  auto args = nlohmann::json::parse(message.args_json, nullptr, false);
  if (!args.is_object()) {
    reply->reject(json_string(invalid_call_args_text(command, "expected a JSON object")));
    return;
  }
  (*operation)(OperationCall{command, **grant, args, shell, std::move(reply)});
}

bool OperationRouter::open_link(const std::string& address) const {
  // The first plugin whose open_link accepts the address wins; plugins without one are skipped.
  for (const Plugin& plugin : plugins_) {
    if (plugin.open_link && plugin.open_link(address)) return true;
  }
  return false;
}

const Operation* OperationRouter::find(std::string_view operation) const {
  // Assumes the "plugin:" prefix, which route has checked; "plugin:http|fetch" splits at the first
  // bar into facility "http" and name "fetch", and a text without a bar finds nothing.
  operation.remove_prefix(kPluginPrefix.size());
  std::size_t bar = operation.find('|');
  if (bar == std::string_view::npos) return nullptr;
  std::string_view facility = operation.substr(0, bar);
  std::string_view name = operation.substr(bar + 1);
  for (const Plugin& plugin : plugins_) {
    if (plugin.name != facility) continue;
    for (const auto& [op_name, op] : plugin.operations) {
      if (op_name == name) return &op;
    }
  }
  return nullptr;
}

}  // namespace korvel::shell
