#include "platform/process.hpp"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/descriptor.hpp"

extern char** environ;

namespace korvel::platform {

namespace {

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

std::expected<void, int> make_pipe(Pipe& pipe) {
  int fds[2];
  // Close-on-exec, so that no other child (of this or another thread) inherits the ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  pipe.read_end = UniqueFd(fds[0]);
  pipe.write_end = UniqueFd(fds[1]);
  return {};
}

// Waits for the child when it goes out of scope, so that no path leaves a zombie behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) (void)wait();
  }

  // The raw wait status.
  std::expected<int, int> wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        pid_ = -1;
        return std::unexpected(errno);
      }
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// Reads both pipes until each reports its end, whichever the child writes first.
std::expected<void, int> drain(UniqueFd& out, UniqueFd& err, std::string& out_bytes,
                               std::string& err_bytes) {
  std::array<char, 65536> buffer{};
  while (out.ok() || err.ok()) {
    std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      UniqueFd& fd = i == 0 ? out : err;
      std::string& bytes = i == 0 ? out_bytes : err_bytes;
      ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0) {
        fd.reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        return std::unexpected(errno);
      }
    }
  }
  return {};
}

// executable, then args, then the null pointer that ends them; valid while both live.
std::vector<char*> argument_vector(const std::string& executable,
                                   const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

static std::expected<ProcessOutput, int> run_process_errno(const std::string& executable,
                                                           const std::vector<std::string>& args) {
  if (executable.empty()) return std::unexpected(ENOENT);

  std::vector<char*> argv = argument_vector(executable, args);

  Pipe out_pipe;
  Pipe err_pipe;
  if (auto made = make_pipe(out_pipe); !made) return std::unexpected(made.error());
  if (auto made = make_pipe(err_pipe); !made) return std::unexpected(made.error());

  SpawnActions actions;
  if (!actions.ok()) return std::unexpected(ENOMEM);
  // dup2 clears close-on-exec on the target, so only fds 0, 1 and 2 reach the child.
  int rc =
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe.write_end.get(), 1);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe.write_end.get(), 2);
  if (rc != 0) return std::unexpected(rc);

  // The child starts with no blocked signals and default handlers, whatever this process
  // ignores (SIGPIPE, for one).
  SpawnAttributes attributes;
  if (!attributes.ok()) return std::unexpected(ENOMEM);
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  rc = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attributes.get(), &all_signals);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(attributes.get(),
                                    POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc != 0) return std::unexpected(rc);

  // glibc's posix_spawn reports a failed exec (ENOENT, EACCES, ENOEXEC) as its result.
  pid_t pid = -1;
  rc = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(),
                     environ);
  if (rc != 0) return std::unexpected(rc);

  // The read ends are owned by objects made after the child, so on every way out they close
  // first (a child still writing gets EPIPE instead of blocking) and the child is waited for
  // after that.
  Child child(pid);
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();
  UniqueFd out_read(out_pipe.read_end.release());
  UniqueFd err_read(err_pipe.read_end.release());

  ProcessOutput output;
  if (auto drained = drain(out_read, err_read, output.stdout_bytes, output.stderr_bytes);
      !drained) {
    return std::unexpected(drained.error());
  }

  auto status = child.wait();
  if (!status) return std::unexpected(status.error());
  if (WIFEXITED(*status)) {
    output.exit_status = WEXITSTATUS(*status);
  } else if (WIFSIGNALED(*status)) {
    output.signalled = true;
    output.exit_status = 128 + WTERMSIG(*status);
  }
  return output;
}

static std::expected<void, int> start_detached_errno(const std::string& executable,
                                                     const std::vector<std::string>& args) {
  if (executable.empty()) return std::unexpected(ENOENT);
  std::vector<char*> argv = argument_vector(executable, args);
  SpawnAttributes attributes;
  if (!attributes.ok()) return std::unexpected(ENOMEM);
  if (int rc = ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID); rc != 0) {
    return std::unexpected(rc);
  }
  pid_t pid = -1;
  if (int rc =
          ::posix_spawn(&pid, executable.c_str(), nullptr, attributes.get(), argv.data(), environ);
      rc != 0) {
    return std::unexpected(rc);
  }
  return {};
}

OsResult<void> start_detached(const std::string& executable, const std::vector<std::string>& args) {
  return as_os_result(start_detached_errno(executable, args), "start", executable);
}

OsResult<ProcessOutput> run_process(const std::string& executable,
                                    const std::vector<std::string>& args) {
  return as_os_result(run_process_errno(executable, args), "run", executable);
}

}  // namespace korvel::platform
