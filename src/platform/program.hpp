#pragma once
// The running program as the system tells it: the path of its executable and the arguments it
// was started with. Each is read once, on the first call, and kept for the life of the process.

#include <string>
#include <vector>

#include "platform/os_error.hpp"

namespace korvel::platform {

// The path of the running executable, every link resolved.
const OsResult<std::string>& program_path();

// The program's arguments, argv[0] first; empty when the system cannot tell them.
const std::vector<std::string>& program_arguments();

}  // namespace korvel::platform
