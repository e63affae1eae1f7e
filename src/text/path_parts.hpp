#pragma once
// The pieces of a path as text, the system's way: its folder, its last name, a name joined
// under a folder, and whether two paths have the same components. Nothing here looks at a file.

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The path without its last component: "" for a bare name, "/" for a name under the root,
// nothing for the root itself or an empty path. "." components and repeated slashes count as
// nothing, except a leading ".".
std::optional<std::string> path_folder(std::string_view path);

// The last component when it is a name (not the root, ".", or "..").
std::optional<std::string> path_name(std::string_view path);

// The last component as text (each invalid UTF-8 sequence one U+FFFD); empty where path_name
// has no name.
std::string path_file_name(std::string_view path);

// name under folder: no separator after an empty folder or one ending in "/", and a name that
// begins with "/" stands alone.
std::string join_path(std::string_view folder, std::string_view name);

// The path with tail appended to its last component, in the same folder ("{folder}/{name}{tail}").
std::string path_with_name_tail(std::string_view path, std::string_view tail);

// Two paths with the same components, compared exactly (no case folding, no links resolved).
bool same_components(std::string_view a, std::string_view b);

}  // namespace korvel
