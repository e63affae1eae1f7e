#pragma once
// The tag boxes boxlister opens by their own rules: the items of an `ilst` and the entries of
// a Microsoft `Xtra` box.

#include <cstddef>
#include <cstdint>
#include <string>

#include "boxlister/box_reader.hpp"

namespace korvel::boxlister {

// Appends one line per item of the `ilst` payload [start, end) of the file, each indented
// by `depth` levels. A bad item ends the list without a message.
void list_ilst_items(const Region& file, std::uint64_t start, std::uint64_t end, std::size_t depth,
                     std::string& out);

// Appends one line per entry of an `Xtra` payload, each indented by `depth` levels; offsets in
// the messages count from the payload's first byte. A bad entry ends the list with its line.
void list_xtra_entries(const Region& payload, std::size_t depth, std::string& out);

}  // namespace korvel::boxlister
