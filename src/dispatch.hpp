#pragma once
// The command dispatcher: the one entry through which the front end's calls of korvel's own
// commands reach the native side. It matches the name, starts the command as a task on the
// runtime and returns at once; the task answers the call itself.

#include <memory>
#include <string>
#include <string_view>

#include "app.hpp"
#include "paths.hpp"
#include "runtime.hpp"

namespace korvel {

class Dispatcher {
 public:
  Dispatcher(std::shared_ptr<TrustedRoots> roots, AppHandle app, Runtime& runtime)
      : roots_(std::move(roots)), app_(std::move(app)), runtime_(runtime) {}

  // True when command names one of the five commands and the call has been taken over; the
  // reply is then answered exactly once from a worker thread. False otherwise (the caller
  // rejects the call with "Command {} not found").
  bool invoke_handler(std::string_view command, std::string args_json,
                      std::shared_ptr<CallReply> reply);

 private:
  std::shared_ptr<TrustedRoots> roots_;
  AppHandle app_;
  Runtime& runtime_;
};

// The shell's rejection text for a name that is none of the commands.
std::string command_not_found_text(std::string_view command);

}  // namespace korvel
