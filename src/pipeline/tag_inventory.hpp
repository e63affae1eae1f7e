#pragma once
// What a udta holds, by name: its children, the items of its tag meta and the entries of its
// Xtra boxes. A file that went through a remux is kept only when it still holds everything the
// original did, apart from the fields the edit changes; these names say what went missing.

#include <string>
#include <vector>

#include "pipeline/box_utils.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

// The names of what `before` (the payload of the original udta) holds and `after` (the payload
// of the written one) does not, counting repeats, in the order of `before`: "udta/TYPE" for a
// child other than the tag meta and Xtra, "meta/TYPE" for a child of the tag meta other than its
// handler and ilst, "ilst/CODE" (freeform items as "ilst/----:mean:name") and "Xtra/NAME". Items
// and entries of the fields that `set` holds or `clear` names are left out, and so is the gnre
// item when the genre is edited.
std::vector<std::string> missing_after_write(ByteSpan before, ByteSpan after,
                                             const StandardFields& set,
                                             const std::vector<std::string>& clear);

}  // namespace korvel
