#pragma once
// The Windows properties: the Xtra box among udta's children and its entries (size, name,
// value count, then values of size, type and data). Sizes, counts and types are big-endian, the
// data of both value types little-endian.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pipeline/box_utils.hpp"

namespace korvel {

// An entry's first value: a text (type 8) or an unsigned 64-bit integer (type 19).
using XtraValue = std::variant<std::string, std::uint64_t>;
// The values kept by property name; a later entry with the same name replaced an earlier one.
using XtraEntries = std::map<std::string, XtraValue, std::less<>>;

// The payload of the last Xtra among the children of udta, or nothing when there is none.
std::optional<ByteSpan> find_last_xtra(ByteSpan udta_payload);

// Steps over the entries of an Xtra payload, calling visit(entry) with the bytes of each, and
// stops where fewer than 8 bytes remain, at an entry size below 12 or past the payload, or at a
// name length that does not fit the entry (name length + 12 above the entry size). Answers the
// offset where it stopped (the payload's size when every entry was stepped over).
template <typename Visit>
requires std::invocable<Visit&, ByteSpan> std::uint64_t for_each_xtra_entry(ByteSpan payload,
                                                                            Visit visit) {
  std::uint64_t pos = 0;
  while (payload.size() - pos >= 8) {
    const std::uint32_t entry_size = be::u32(payload.data() + pos);
    const std::uint32_t name_length = be::u32(payload.data() + pos + 4);
    if (entry_size < 12 || entry_size > payload.size() - pos) break;
    if (std::uint64_t{name_length} + 12 > entry_size) break;
    visit(payload.subspan(pos, entry_size));
    pos += entry_size;
  }
  return pos;
}

// The name bytes of an entry that for_each_xtra_entry stepped over.
inline std::string_view xtra_entry_name(ByteSpan entry) {
  return {reinterpret_cast<const char*>(entry.data()) + 8, be::u32(entry.data() + 4)};
}

// The entries of an Xtra payload that have a usable first value.
XtraEntries read_xtra_entries(ByteSpan xtra_payload);

// The text of a type-8 value: UTF-16LE code units (an odd last byte ignored) without the one
// terminating NUL unit, U+FFFD in place of each unpaired surrogate.
std::string decode_xtra_text(ByteSpan data);

// ---- Writing ----

// An entry holding one value: a text as value type 8 (UTF-16LE and one NUL unit), a number as
// value type 19 (8 bytes little-endian).
std::string encode_xtra_entry(std::string_view name, const XtraValue& value);

// An Xtra box around the given entry bytes.
std::string encode_xtra(std::string_view entries);

}  // namespace korvel
