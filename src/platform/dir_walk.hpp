#pragma once
// A depth-first walk of a folder tree that never follows links below the root. The root comes
// first (depth 0, a link given as the root followed), then each folder's entries right after
// the folder, in the order the system lists them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/os_error.hpp"

namespace korvel::platform {

enum class EntryKind { Directory, File, Symlink, Other };

struct WalkEntry {
  std::string path;  // the root joined with the names below it by "/"
  std::string name;  // the entry's own name, as the system lists it (empty for the root)
  EntryKind kind = EntryKind::Other;  // the entry's own type; a link is not looked through
  std::size_t depth = 0;
};

// A folder that cannot be listed, or an entry whose type cannot be read. The walk goes on.
struct WalkError {
  std::string path;
  OsError error;
};

using WalkItem = std::variant<WalkEntry, WalkError>;

// Visits every item of the walk in order. Folders deeper than max_depth are not entered
// (max_depth 1: the root's own entries only); no limit when max_depth is empty.
void walk_directory(const std::string& root, std::optional<std::size_t> max_depth,
                    const std::function<void(const WalkItem&)>& visit);

}  // namespace korvel::platform
