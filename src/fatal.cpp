/*
 * Reports an unrecoverable error with the file and line it came from, then ends the process
 * without running destructors or exit handlers.
 */
#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace korvel {

void fatal(std::string_view text, std::source_location where) {
  // Standard output is flushed first so that its earlier lines come before the error text.
  std::fflush(stdout);
  fmt::print(stderr, "korvel: fatal error at {}:{}: {}\n", where.file_name(), where.line(), text);
  std::fflush(stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace korvel
