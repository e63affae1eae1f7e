#pragma once
// korvel-invoke as a child process with a pipe on each end, for tests that act while a call
// runs: it reads the driver's lines as they come, and with `ack_events` the driver waits after
// each event until the test answers it, so the test can change the files between one file's
// progress event and the start of the next.
//
//   InvokeSession driver(/*ack_events=*/true);
//   driver.call("korvel_trust_paths", {{"paths", {folder}}});
//   auto answer = driver.call("korvel_write_metadata", args, [&](const Json& event) { ... });

#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>
#include <nlohmann/json.hpp>

namespace korvel::test {

class InvokeSession {
 public:
  explicit InvokeSession(bool ack_events = false);
  ~InvokeSession();
  InvokeSession(const InvokeSession&) = delete;
  InvokeSession& operator=(const InvokeSession&) = delete;

  bool started() const { return pid_ > 0; }

  // Sends one call and reads up to its answer ({"ok": ...} or {"err": ...}); every event on the
  // way goes to on_event first (and is then acknowledged when the session acknowledges events).
  // An empty object when the driver ended before it answered.
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args,
                      const std::function<void(const nlohmann::json&)>& on_event = {});

 private:
  std::optional<std::string> read_line();
  void send_line(const std::string& line);

  bool ack_events_ = false;
  pid_t pid_ = -1;
  int to_driver_ = -1;
  int from_driver_ = -1;
  std::string pending_;  // read but not yet returned
};

}  // namespace korvel::test
