#pragma once
// A fault the program cannot go on from.

#include <source_location>
#include <string_view>

namespace korvel {

// Writes the text and its place to standard error and ends the process at once, with nothing
// cleaned up.
[[noreturn]] void fatal(std::string_view text,
                        std::source_location where = std::source_location::current());

}  // namespace korvel
