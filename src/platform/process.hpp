#pragma once
// Child processes, started directly (no shell) with their own argument vector. run_process
// captures the output: standard input reads /dev/null, standard output and standard error are
// collected separately, and the call waits for the child's end. start_detached starts a program
// that lives on by itself.

#include <expected>
#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace korvel::platform {

struct ProcessOutput {
  // The exit code when the child exited normally; 128 + the signal number when a signal ended
  // it (the shell's convention), so that only a normal exit with 0 reads as success.
  int exit_status = 0;
  bool signalled = false;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Runs `executable` (a path; PATH is not searched) with `args` as argv[1..]; argv[0] is the
// executable path. Waits for the child to end. Fails with the errno when the child cannot be
// started (a missing file, one that is not executable).
OsResult<ProcessOutput> run_process(const std::string& executable,
                                    const std::vector<std::string>& args);

// Starts `executable` as above with `args` as argv[1..], in a session of its own (setsid), and
// does not wait for it: it outlives this process and is not its terminal's job. It inherits this
// process's standard streams and environment. Fails with the errno when it cannot be started.
OsResult<void> start_detached(const std::string& executable, const std::vector<std::string>& args);

}  // namespace korvel::platform
