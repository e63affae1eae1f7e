/*
 * Starts the korvel-invoke program as a child process and exchanges one JSON line per message with
 * it. The constructor connects the child's standard input to a pipe or a file, and its output to a
 * pipe or /dev/null. call sends one call line, then reads lines until one has no "event" key,
 * which is the answer; it passes each event to a callback and, in ack mode, sends an ack line
 * after it. run_driver feeds a list of calls from a file and collects every output line. The
 * destructor closes input, then output, then reaps the child.
 */
#include "support/driver.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/boxes.hpp"

// The parent's environment, copied so the child inherits it with the ack variable added.
extern char** environ;

namespace korvel::test {

namespace {

// Resets the descriptor to -1 so a second close does nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Pipes are close-on-exec, so only the ends duplicated onto descriptors 0 and 1 reach the child.
Driver::Driver(DriverOptions options) : ack_events_(options.ack_events) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (!options.input_file && ::pipe2(in, O_CLOEXEC) != 0) return;
  if (!options.discard_output && ::pipe2(out, O_CLOEXEC) != 0) {
    close_fd(in[0]);
    close_fd(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes either from the named file or from the read end of the input pipe.
  if (options.input_file) {
    posix_spawn_file_actions_addopen(&actions, 0, options.input_file->c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  if (options.discard_output) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  if (ack_events_) env_text.emplace_back("KORVEL_INVOKE_EVENT_ACK=1");
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  std::vector<std::string> args = {std::string(KORVEL_BIN_DIR) + "/korvel-invoke"};
  // Under sh -c, $0 is the driver path and $1 the limit in KiB.
  if (options.address_space_kib) {
    // The limit is set by a shell that then becomes the driver.
    args = {"/bin/sh", "-c", "ulimit -v \"$1\" && exec \"$0\"", args[0],
            std::to_string(*options.address_space_kib)};
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // On failure pid_ becomes -1, so wait returns -1 and kill does nothing.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's pipe ends, so it sees end of output once the child exits, and
  // the child sees end of input once to_driver_ is closed.
  close_fd(in[0]);
  close_fd(out[1]);
  to_driver_ = in[1];
  from_driver_ = out[0];
}

// Closing input first lets a child that is reading calls reach end of input and exit before the
// wait.
Driver::~Driver() {
  end_input();
  close_fd(from_driver_);  // a driver still writing gets EPIPE
  if (pid_ > 0) wait();
}

void Driver::end_input() {
  close_fd(to_driver_);
}

// Retries waitpid when a signal interrupts it, and returns the raw wait status, or -1 if no child
// runs or the wait fails.
int Driver::wait() {
  end_input();
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  pid_ = -1;
  return status;
}

void Driver::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Writes in a loop because a pipe may take only part of the text; it stops silently on an error or
// a closed descriptor.
void Driver::send_line(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (to_driver_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(to_driver_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Buffers reads in pending_ and returns the text before the next newline; end of file or a read
// error gives nullopt and drops any text that lacks a final newline.
std::optional<std::string> Driver::read_text_line() {
  while (from_driver_ >= 0) {
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    char buffer[4096];
    const ssize_t n = ::read(from_driver_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// Parses with exceptions on, so a line that is not JSON throws.
std::optional<nlohmann::json> Driver::read_line() {
  auto line = read_text_line();
  if (!line) return std::nullopt;
  return nlohmann::json::parse(*line);
}

// Returns an empty object if the child never started or its output ends before an answer.
nlohmann::json Driver::call(const std::string& cmd, const nlohmann::json& args,
                            const std::function<void(const nlohmann::json&)>& on_event) {
  if (!started()) return nlohmann::json::object();
  send_line(call_line(cmd, args));
  while (auto value = read_line()) {
    if (!value->contains("event")) return *value;
    if (on_event) on_event(*value);
    // In ack mode the driver waits for one line after each event, so each event must be answered
    // before more output comes.
    if (ack_events_) send_line("ack");
  }
  return nlohmann::json::object();
}

DriverRun run_driver(const std::vector<std::string>& call_lines, DriverOptions options) {
  // From a file: the driver never waits for the test to take its output before it reads on.
  TempDir dir;
  std::string input;
  for (const auto& line : call_lines) input += line + "\n";
  write_file(dir.file("calls.jsonl"), input);
  options.input_file = dir.file("calls.jsonl");
  options.discard_output = false;
  Driver driver(options);
  DriverRun run;
  while (auto line = driver.read_line()) run.lines.push_back(std::move(*line));
  run.status = driver.wait();
  return run;
}

std::string call_line(const std::string& cmd, const nlohmann::json& args) {
  return nlohmann::json{{"cmd", cmd}, {"args", args}}.dump();
}

// Keeps only the answer lines, in their order.
std::vector<nlohmann::json> answers_of(const std::vector<nlohmann::json>& lines) {
  std::vector<nlohmann::json> answers;
  for (const auto& line : lines) {
    if (!line.contains("event")) answers.push_back(line);
  }
  return answers;
}

}  // namespace korvel::test
