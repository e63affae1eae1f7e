#include "dispatch.hpp"

#include <array>
#include <expected>
#include <functional>
#include <optional>

#include <fmt/format.h>
#include <asio/post.hpp>

#include "commands/inspect.hpp"
#include "commands/read.hpp"
#include "commands/scan.hpp"
#include "commands/write.hpp"
#include "error.hpp"
#include "json_text.hpp"
#include "pipeline/json_read.hpp"

namespace korvel {

namespace {

using Json = nlohmann::json;
using Answer = std::expected<nlohmann::ordered_json, AppError>;
// A call's arguments that could not be read: the shell's text, not an AppError.
using ArgError = std::string;

class Args {
 public:
  Args(std::string_view command, const Json& args) : command_(command), args_(args) {}

  // A key that must be present; `read` turns its value into T or a reason.
  template <typename Read>
  auto required(std::string_view key, Read read) const
      -> std::expected<typename std::invoke_result_t<Read, const Json&>::value_type, ArgError> {
    const Json* value = find(key);
    if (value == nullptr) return std::unexpected(invalid(key, missing_key_reason(command_, key)));
    auto read_value = read(*value);
    if (!read_value) return std::unexpected(invalid(key, read_value.error()));
    return std::move(*read_value);
  }

  // A key that may be absent or null.
  template <typename Read>
  auto optional(std::string_view key, Read read) const
      -> std::expected<std::optional<typename std::invoke_result_t<Read, const Json&>::value_type>,
                       ArgError> {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::nullopt;
    auto read_value = read(*value);
    if (!read_value) return std::unexpected(invalid(key, read_value.error()));
    return std::optional(std::move(*read_value));
  }

 private:
  const Json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  std::string invalid(std::string_view key, std::string_view reason) const {
    return invalid_args_text(command_, key, reason);
  }

  std::string_view command_;
  const Json& args_;
};

// What a command's body is given besides its arguments.
struct Scope {
  std::shared_ptr<TrustedRoots> roots;
  const AppHandle& app;
  Runtime& runtime;
};

// Answers the call; a body calls it once, from the worker that runs it or, for a body that
// hands its work on, from whichever thread ends that work.
using Finish = std::function<void(Answer)>;

// One command: reads its arguments, then runs its body. Arguments that cannot be read are
// refused before the body runs, and the call is not finished.
using Body = std::expected<void, ArgError> (*)(const Args&, const Scope&, Finish);

std::expected<void, ArgError> run_trust(const Args& args, const Scope& scope, Finish finish) {
  auto paths = args.required("paths", read_string_list);
  if (!paths) return std::unexpected(paths.error());
  korvel_trust_paths(*paths, *scope.roots);
  finish(Answer(nullptr));
  return {};
}

std::expected<void, ArgError> run_read(const Args& args, const Scope& scope, Finish finish) {
  auto paths = args.required("paths", read_string_list);
  if (!paths) return std::unexpected(paths.error());
  finish(Answer(korvel_read_metadata(*paths, *scope.roots)));
  return {};
}

std::expected<void, ArgError> run_scan(const Args& args, const Scope& scope, Finish finish) {
  auto root = args.required("root", read_string);
  if (!root) return std::unexpected(root.error());
  auto recursive = args.required("recursive", read_bool);
  if (!recursive) return std::unexpected(recursive.error());
  finish(korvel_scan_folder(*root, *recursive, *scope.roots, scope.app));
  return {};
}

std::expected<void, ArgError> run_inspect(const Args& args, const Scope& scope, Finish finish) {
  auto paths = args.required("paths", read_string_list);
  if (!paths) return std::unexpected(paths.error());
  finish(Answer(korvel_inspect_files(*paths, *scope.roots)));
  return {};
}

// The files run on the blocking pool; the call is answered when the last one is done, and the
// worker that started them is free meanwhile.
std::expected<void, ArgError> run_write(const Args& args, const Scope& scope, Finish finish) {
  auto edits =
      args.required("edits", [](const Json& v) { return read_list(v, MetadataEdit::deserialize); });
  if (!edits) return std::unexpected(edits.error());
  auto keep_backup = args.optional("keepBackup", read_bool);
  if (!keep_backup) return std::unexpected(keep_backup.error());
  auto max_concurrency = args.optional("maxConcurrency", read_usize);
  if (!max_concurrency) return std::unexpected(max_concurrency.error());
  // The answer keeps the trusted list alive: the files' updates read it until they are done.
  korvel_write_metadata(std::move(*edits), keep_backup->value_or(false), *max_concurrency,
                        *scope.roots, scope.app, scope.runtime,
                        [finish = std::move(finish), roots = scope.roots](Answer answer) {
                          finish(std::move(answer));
                        });
  return {};
}

struct Command {
  std::string_view name;
  Body body;
};

constexpr std::array kCommands = {
    Command{"korvel_scan_folder", run_scan},     Command{"korvel_trust_paths", run_trust},
    Command{"korvel_read_metadata", run_read},   Command{"korvel_inspect_files", run_inspect},
    Command{"korvel_write_metadata", run_write},
};

const Command* match(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name.size() == name.size() && command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::string invalid_call_args_text(std::string_view command, std::string_view reason) {
  return fmt::format("invalid args for command `{}`: {}", command, reason);
}

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

bool Dispatcher::invoke_handler(std::string_view command, std::string args_json,
                                std::shared_ptr<CallReply> reply) {
  const Command* found = match(command);
  if (found == nullptr) return false;
  start([found, args_json = std::move(args_json), reply = std::move(reply), roots = roots_,
         app = app_, &runtime = runtime_]() {
    auto parsed = args_json.empty() ? std::expected<Json, std::string>(Json::object())
                                    : parse_json_text(args_json);
    if (!parsed) {
      reply->reject(json_string(invalid_call_args_text(found->name, parsed.error())));
      return;
    }
    auto finish = [reply](Answer answer) {
      if (!answer) {
        reply->reject(compact_json(answer.error().to_json()));
      } else {
        reply->resolve(compact_json(*answer));
      }
    };
    auto started = found->body(Args(found->name, *parsed), Scope{roots, app, runtime}, finish);
    if (!started) reply->reject(json_string(started.error()));
  });
  return true;
}

void Dispatcher::start(std::function<void()> task) {
  if (!open_.load(std::memory_order_acquire)) {
    std::lock_guard lock(held_mutex_);
    if (!open_.load(std::memory_order_relaxed)) {
      held_.push_back(std::move(task));
      return;
    }
  }
  asio::post(runtime_.workers(), std::move(task));
}

void Dispatcher::open() {
  std::lock_guard lock(held_mutex_);
  // The held calls go first, in the order they came; a call that comes meanwhile waits for the
  // lock and then finds the dispatcher open.
  for (auto& task : held_) asio::post(runtime_.workers(), std::move(task));
  held_.clear();
  open_.store(true, std::memory_order_release);
}

}  // namespace korvel
