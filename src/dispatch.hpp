#pragma once
// The command dispatcher: the one entry through which the front end's calls of korvel's own
// commands reach the native side. It matches the name, starts the command as a task on the
// runtime (or holds it until the dispatcher is opened) and returns at once; the task answers the
// call itself.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "paths.hpp"
#include "runtime.hpp"

namespace korvel {

class Dispatcher {
 public:
  // Whether calls start at once, or are held until open() (the program holds them until its
  // FFmpeg has been checked).
  enum class Start { kOpen, kHeld };

  Dispatcher(std::shared_ptr<TrustedRoots> roots, AppHandle app, Runtime& runtime,
             Start start = Start::kOpen)
      : roots_(std::move(roots)),
        app_(std::move(app)),
        runtime_(runtime),
        open_(start == Start::kOpen) {}

  // True when command names one of the five commands and the call has been taken over; the
  // reply is then answered exactly once from a worker thread. False otherwise (the caller
  // rejects the call with "Command {} not found").
  bool invoke_handler(std::string_view command, std::string args_json,
                      std::shared_ptr<CallReply> reply);

  // Starts the calls held so far, in the order they came, and every later call at once. A call
  // held by a dispatcher that is never opened is never answered.
  void open();

 private:
  // Starts a call's task on the workers, or holds it while the dispatcher is not open.
  void start(std::function<void()> task);

  std::shared_ptr<TrustedRoots> roots_;
  AppHandle app_;
  Runtime& runtime_;
  std::atomic<bool> open_;
  std::mutex held_mutex_;
  std::vector<std::function<void()>> held_;
};

// The shell's rejection texts, for korvel's commands and the shell's operations alike: a name
// that is none of them, arguments that are no JSON object, an argument that cannot be read, and
// the reason given for a required argument that is missing.
std::string command_not_found_text(std::string_view command);
std::string invalid_call_args_text(std::string_view command, std::string_view reason);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);

}  // namespace korvel
