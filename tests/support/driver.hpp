#pragma once
// korvel-invoke, the dispatcher without a window, as a child process: the one way the tests run
// it. A Driver reads the driver's lines as they come; with `ack_events` the driver waits after
// each event until the test answers it, so that the test can change the files between one
// file's progress event and the start of the next. run_driver() gives the driver a list of call
// lines and reads back every line it writes.
//
//   Driver driver({.ack_events = true});
//   driver.call("korvel_trust_paths", {{"paths", {folder}}});
//   auto answer = driver.call("korvel_write_metadata", args, [&](const Json& event) { ... });
//
//   DriverRun run = run_driver({call_line("korvel_read_metadata", {{"paths", {path}}})});

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <nlohmann/json.hpp>

namespace korvel::test {

struct DriverOptions {
  // The driver waits after each event it writes for a line from call().
  bool ack_events = false;
  // The limit of the driver's address space (RLIMIT_AS), in KiB.
  std::optional<std::uint64_t> address_space_kib = {};
  // Standard input from this file instead of from call(): the driver runs the calls it holds
  // and exits.
  std::optional<std::string> input_file = {};
  // Standard output to /dev/null instead of to read_line().
  bool discard_output = false;
};

class Driver {
 public:
  explicit Driver(DriverOptions options = {});
  // Ends the driver's input, so that it exits, and waits for it.
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Sends one call and reads up to its answer ({"ok": ...} or {"err": ...}); every event on the
  // way goes to on_event first (and is then acknowledged when the driver waits for that). An
  // empty object when the driver ended before it answered.
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args,
                      const std::function<void(const nlohmann::json&)>& on_event = {});

  // The next line the driver wrote, parsed; nothing once its output has ended.
  std::optional<nlohmann::json> read_line();

  // Ends the driver's input and waits for it to exit: its wait status (0 when it exited with 0).
  int wait();
  // Ends the driver at once (SIGKILL); wait() then says so.
  void kill();

 private:
  std::optional<std::string> read_text_line();
  void send_line(const std::string& line);
  void end_input();

  bool ack_events_ = false;
  pid_t pid_ = -1;
  int to_driver_ = -1;
  int from_driver_ = -1;
  std::string pending_;  // read but not yet returned
};

struct DriverRun {
  std::vector<nlohmann::json> lines;  // every line the driver wrote, events and answers
  int status = -1;                    // its wait status: 0 when it exited with 0
};

// Runs the driver over these call lines until it exits.
DriverRun run_driver(const std::vector<std::string>& call_lines, DriverOptions options = {});

// {"cmd": cmd, "args": args} as one line of text.
std::string call_line(const std::string& cmd, const nlohmann::json& args);

// The answers among the driver's lines, events left out.
std::vector<nlohmann::json> answers_of(const std::vector<nlohmann::json>& lines);

}  // namespace korvel::test
