#pragma once
// The id of the running process.

#include <cstdint>

#include <unistd.h>

namespace korvel::platform {

inline std::uint64_t current_process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

}  // namespace korvel::platform
