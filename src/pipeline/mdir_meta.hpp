#pragma once
// The iTunes-style tags: the meta box whose handler is "mdir", its ilst, and the items in it,
// each holding its value in a child data atom (type indicator, locale, payload).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pipeline/box_utils.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

// An item's value: a text, a disc pair (disk) or a 16-bit number (tmpo).
using ItemValue = std::variant<std::string, DiscPair, std::uint16_t>;
// The values kept by item code; a later item with the same code replaced an earlier one.
using IlstItems = std::map<FourCC, ItemValue>;

// True when the first hdlr of at least 24 bytes among the children of a meta (the bytes after its
// version word) names the handler "mdir": such a meta holds the tags.
bool has_mdir_handler(ByteSpan meta_children);

// The payload of the ilst of the first tag meta among the children of udta, or nothing when
// there is no tag meta or it holds no ilst.
std::optional<ByteSpan> find_tag_ilst(ByteSpan udta_payload);

// The items of an ilst payload that have a usable value.
IlstItems read_ilst_items(ByteSpan ilst_payload);

// The value of a data atom of the item with that code, or nothing when it is not usable there.
// A "disk" pair may be 8 or 6 bytes long; a "gnre" number gives the genre's name as a text.
std::optional<ItemValue> decode_item_value(FourCC code, std::uint32_t type_indicator,
                                           ByteSpan payload);

// ---- Writing ----

// The handler of a tag meta, always the same 33 bytes: version and flags 0, pre_defined 0,
// handler "mdir", manufacturer "appl", two reserved words and an empty name.
std::string mdir_hdlr();

// An item holding value in one data atom with locale 0: a text with type indicator 1, a disc
// pair with 0 (00 00, disc, total, 00 00), a 16-bit number with 21.
std::string encode_ilst_item(FourCC code, const ItemValue& value);

// A tag meta: version and flags 0, the mdir handler, an ilst of the given item bytes, then
// further children as they are.
std::string encode_tag_meta(std::string_view ilst_payload, std::string_view more_children);

}  // namespace korvel
