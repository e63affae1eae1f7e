/*
 * Starts korvel-invoke with its standard input and output on two pipes and exchanges one JSON line
 * per message with it. call() writes {"cmd", "args"}, then reads lines until one has no "event"
 * key, which is the answer. Each event goes to on_event first and, in ack mode, is followed by an
 * "ack" line. read_line() keeps bytes after the last newline in pending_ for the next read.
 */
#include "support/invoke_session.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace korvel::test {

InvokeSession::InvokeSession(bool ack_events) : ack_events_(ack_events) {
  int in[2], out[2];
  // O_CLOEXEC keeps every pipe end out of the child; only the dup2 copies on descriptors 0 and 1
  // survive the exec.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  // The child inherits the test's environment, plus this one entry only in ack mode.
  if (ack_events_) env_text.emplace_back("KORVEL_INVOKE_EVENT_ACK=1");
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = std::string(KORVEL_BIN_DIR) + "/korvel-invoke";
  char* argv[] = {program.data(), nullptr};
  // If the spawn fails, pid_ stays -1, so started() is false and call() returns an empty object
  // without writing.
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  to_driver_ = in[1];
  from_driver_ = out[0];
}

InvokeSession::~InvokeSession() {
  // Closing the input first is what lets waitpid return: the driver exits at end of input, and
  // otherwise both sides would wait on each other.
  if (to_driver_ >= 0) ::close(to_driver_);  // end of input: the driver exits
  if (from_driver_ >= 0) ::close(from_driver_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void InvokeSession::send_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(to_driver_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Any other write error, or a zero write, drops the rest of the line silently.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> InvokeSession::read_line() {
  while (true) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[4096];
    const ssize_t n = ::read(from_driver_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of output; a partial line left in pending_ is then never returned.
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

nlohmann::json InvokeSession::call(const std::string& cmd, const nlohmann::json& args,
                                   const std::function<void(const nlohmann::json&)>& on_event) {
  if (!started()) return nlohmann::json::object();
  send_line(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  while (auto line = read_line()) {
    nlohmann::json value = nlohmann::json::parse(*line);
    // Any line without "event" ends the call, whether it holds "ok" or "err".
    if (!value.contains("event")) return value;
    if (on_event) on_event(value);
    // The ack goes out only after on_event returns, so whatever the callback changes is done
    // before the driver moves to its next step.
    if (ack_events_) send_line("ack");
  }
  return nlohmann::json::object();
}

}  // namespace korvel::test
