#pragma once
// The paths the user has opened. Every write must lie inside one of them; reading, inspecting,
// scanning and trusting are what add to the list. One list per process, never stored.

#include <expected>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "error.hpp"

namespace korvel {

namespace platform {
class File;
}

class TrustedRoots {
 public:
  // Lists the canonical form of path unless it cannot be canonicalised or is listed already.
  void add(const std::string& path);
  // The same for a file already opened by path: the canonical path is the one the system holds
  // for the open file (path itself is resolved only where the system cannot tell).
  void add(const platform::File& opened, const std::string& path);
  // Passes when the canonical path lies inside a listed entry, component by component, and
  // answers that canonical path: the file the check approved, links resolved. Fails with the
  // refusal the command reports (kind "other").
  Result<std::string> check(const std::string& path) const;

  std::vector<std::string> entries() const;

 private:
  void list(std::string canonical);

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  // The same entries, for the "listed already" test of add (every file read is listed).
  std::unordered_set<std::string> listed_;
};

// True when every component of root begins path (a path equal to root lies inside it). Both
// are canonical paths: absolute, without "." or ".." parts, repeated or trailing separators.
bool path_within(const std::string& path, const std::string& root);

}  // namespace korvel
