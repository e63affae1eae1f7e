#include "pipeline/xtra.hpp"

#include <vector>

#include "pipeline/tag_table.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

// The first value of the entry, or nothing when it is not usable. value_at is where the value
// size field would start.
std::optional<XtraValue> first_value(ByteSpan entry, std::uint64_t value_at) {
  if (entry.size() - value_at < 6) return std::nullopt;
  const std::uint32_t value_size = be::u32(entry.data() + value_at);
  const std::uint16_t value_type = be::u16(entry.data() + value_at + 4);
  if (value_size < 6 || value_size > entry.size() - value_at) return std::nullopt;
  const ByteSpan data = entry.subspan(value_at + 6, value_size - 6);
  if (value_type == kXtraInteger) {
    if (data.size() != 8) return std::nullopt;
    return be::u64_le(data.data());
  }
  if (value_type == kXtraText) return decode_xtra_text(data);
  return std::nullopt;
}

}  // namespace

std::optional<ByteSpan> find_last_xtra(ByteSpan udta) {
  // 64-bit sizes understood, a size field of 0 is 0, and a child below 8 bytes or running past
  // udta ends the walk.
  constexpr WalkRules kRules{SizeRule::kLarge, Smallest::kEight, AtEdge::kStop, AtEdge::kStop};
  std::optional<ByteSpan> last;
  walk_boxes(udta, kRules, [&](const Box& box) {
    if (box.type == FourCC("Xtra")) {
      // An Xtra smaller than its own 16-byte header has no entries.
      last = box.size > box.header_size ? udta.subspan(box.payload_offset(), box.payload_size())
                                        : ByteSpan{};
    }
    return true;
  });
  return last;
}

XtraEntries read_xtra_entries(ByteSpan payload) {
  XtraEntries entries;
  for_each_xtra_entry(payload, [&](ByteSpan entry) {
    const std::string_view name = xtra_entry_name(entry);
    if (!unicode::is_valid_utf8(entry.subspan(8, name.size()))) return;
    const std::uint64_t count_at = 8 + name.size();
    if (be::u32(entry.data() + count_at) == 0) return;  // no value
    auto value = first_value(entry, count_at + 4);
    if (!value) return;
    entries.insert_or_assign(std::string(name), std::move(*value));
  });
  return entries;
}

std::string decode_xtra_text(ByteSpan data) {
  std::vector<char16_t> units(data.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  if (!units.empty() && units.back() == 0) units.pop_back();
  return unicode::utf16_to_utf8(units);
}

std::string encode_xtra_entry(std::string_view name, const XtraValue& value) {
  std::uint16_t value_type = kXtraInteger;
  std::string data;
  if (const auto* text = std::get_if<std::string>(&value)) {
    value_type = kXtraText;
    for (char16_t unit : unicode::utf8_to_utf16(*text)) {
      data.push_back(static_cast<char>(unit & 0xFF));
      data.push_back(static_cast<char>(unit >> 8));
    }
    data.append(2, '\0');  // the terminating NUL unit
  } else {
    be::put_u64_le(data, std::get<std::uint64_t>(value));
  }
  const std::size_t value_size = 6 + data.size();
  std::string out;
  be::put_u32(out, static_cast<std::uint32_t>(8 + name.size() + 4 + value_size));
  be::put_u32(out, static_cast<std::uint32_t>(name.size()));
  out += name;
  be::put_u32(out, 1);  // value count
  be::put_u32(out, static_cast<std::uint32_t>(value_size));
  be::put_u16(out, value_type);
  out += data;
  return out;
}

std::string encode_xtra(std::string_view entries) {
  std::string out;
  be::put_u32(out, static_cast<std::uint32_t>(8 + entries.size()));
  out += "Xtra";
  out += entries;
  return out;
}

}  // namespace korvel
