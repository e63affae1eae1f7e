#pragma once
// A thread with a stack of a chosen size, for work that needs more than the default.

#include <cstddef>
#include <expected>
#include <functional>

namespace korvel::shell {

// Runs job on a new thread named name (at most 15 bytes) with a stack of stack_bytes and waits
// for it to end. Fails with the errno value when the thread cannot be created.
std::expected<void, int> run_on_own_thread(std::size_t stack_bytes, const char* name,
                                           std::function<void()> job);

}  // namespace korvel::shell
