#pragma once
// File names the update makes from another file's name (its temporaries, backup and sidecar)
// must fit the file system's limit on one name. Where the usual "{name}{tail}" would not, the
// name is replaced by a shorter form that stays the same for the same name, so that later
// updates find what an earlier one left.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel {

// The longest name, in bytes, that the file systems we write to accept in one path component.
inline constexpr std::size_t kMaxNameBytes = 255;

// The name's first bytes (whole UTF-8 sequences, at most 150 bytes), "~", and eight hex digits
// of a hash of the whole name: at most 159 bytes, and one form per name.
std::string short_name_form(std::string_view name);

// name followed by tail when that, with `reserve` bytes more, fits kMaxNameBytes; otherwise
// short_name_form(name) followed by tail.
std::string name_with_fitting_tail(std::string_view name, std::string_view tail,
                                   std::size_t reserve = 0);

}  // namespace korvel
