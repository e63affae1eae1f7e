#pragma once
// The iTunes-style tags: the meta box whose handler is "mdir", its ilst, and the items in it,
// each holding its value in a child data atom (type indicator, locale, payload).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "pipeline/box_utils.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

// An item's value: a text, a disc pair (disk) or a 16-bit number (tmpo).
using ItemValue = std::variant<std::string, DiscPair, std::uint16_t>;
// The values kept by item code; a later item with the same code replaced an earlier one.
using IlstItems = std::map<FourCC, ItemValue>;

// The payload of the ilst of the first tag meta among the children of udta, or nothing when
// there is no tag meta or it holds no ilst.
std::optional<ByteSpan> find_tag_ilst(ByteSpan udta_payload);

// The items of an ilst payload that have a usable value.
IlstItems read_ilst_items(ByteSpan ilst_payload);

// The value of a data atom of the item with that code, or nothing when it is not usable there.
std::optional<ItemValue> decode_item_value(FourCC code, std::uint32_t type_indicator,
                                           ByteSpan payload);

}  // namespace korvel
