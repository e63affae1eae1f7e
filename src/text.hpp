#pragma once
// Text helpers shared by the commands.

#include <string>
#include <string_view>

namespace korvel {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The last component of a path as text; empty for a root, "." or a path ending in "..".
std::string path_file_name(std::string_view path);

}  // namespace korvel
