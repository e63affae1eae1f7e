#pragma once
// The tags an edit leaves in a file, and the udta box that holds them: the items and entries of
// the field table built from the merged fields, together with everything else the old udta held.

#include <bitset>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "pipeline/box_utils.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

// The current fields with every field that `set` holds put in (lists as a whole) and then every
// field that `clear` names (by JSON key, exactly) removed; other names in `clear` are ignored.
StandardFields merge_edit(const StandardFields& current, const StandardFields& set,
                          const std::vector<std::string>& clear);

// The fields an edit writes anew, by field number: those that its `set` holds or its `clear`
// names.
using WrittenFields = std::bitset<kFieldNames.size()>;
WrittenFields written_fields(const StandardFields& set, const std::vector<std::string>& clear);

struct BuiltUdta {
  std::string box;              // the whole new udta, with its 32-bit size
  std::size_t item_count = 0;   // ilst items of the field table (0 to 8)
  std::size_t entry_count = 0;  // Xtra entries of the field table (0 to 17)
};

// The new udta for the merged fields, from the payload of the old one.
//
// Its children, stepped over with 32-bit sizes, stay in their order, except the tag metas
// (handler "mdir") and the Xtra boxes. Those give way to one new tag meta and one new Xtra at
// the end: first the items (entries) of the field table for the merged fields, then the items
// (entries) of other codes (names) that the old ones held, byte for byte, then whatever the old
// item (entry) walks could not step over. The other children of the old tag metas follow the
// new ilst. Old items and entries of the table's codes and names are kept, byte for byte
// (every data atom and value they hold), only for the fields the edit leaves alone and only from
// the ilst and the Xtra that the reader reads (the first tag meta's, the last Xtra); those of
// the fields in `written` are not: the merged fields stand for them. A genre stored as a "gnre"
// number goes with the genre field. The new meta (Xtra) is left out when it would be empty. Bytes
// from a udta child that cannot be stepped over to the end of udta close the new udta unchanged.
//
// Fails with a FormatError when the result would read back other tags than the table's items and
// entries alone (kept bytes the reader cannot step over would hide the new tags), or when it
// needs a 64-bit size.
std::expected<BuiltUdta, FormatError> build_udta(ByteSpan old_payload, const StandardFields& merged,
                                                 const WrittenFields& written);

}  // namespace korvel
