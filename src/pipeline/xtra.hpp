#pragma once
// The Windows properties: the Xtra box among udta's children and its entries (size, name,
// value count, then values of size, type and data). Sizes, counts and types are big-endian, the
// data of both value types little-endian.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "pipeline/box_utils.hpp"

namespace korvel {

// An entry's first value: a text (type 8) or an unsigned 64-bit integer (type 19).
using XtraValue = std::variant<std::string, std::uint64_t>;
// The values kept by property name; a later entry with the same name replaced an earlier one.
using XtraEntries = std::map<std::string, XtraValue, std::less<>>;

// The payload of the last Xtra among the children of udta, or nothing when there is none.
std::optional<ByteSpan> find_last_xtra(ByteSpan udta_payload);

// The entries of an Xtra payload that have a usable first value.
XtraEntries read_xtra_entries(ByteSpan xtra_payload);

// The text of a type-8 value: UTF-16LE code units (an odd last byte ignored) without the one
// terminating NUL unit, U+FFFD in place of each unpaired surrogate.
std::string decode_xtra_text(ByteSpan data);

}  // namespace korvel
