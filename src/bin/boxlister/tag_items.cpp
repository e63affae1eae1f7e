#include "boxlister/tag_items.hpp"

#include <algorithm>
#include <string_view>

#include "boxlister/text.hpp"

namespace korvel::boxlister {

namespace {

// Calls `visit(type, payload)` for each child box of [start, end) in turn until it returns
// false. A child smaller than its header or reaching beyond `end` ends the visit silently.
template <typename Visit>
void for_each_child(const Region& file, std::uint64_t start, std::uint64_t end, Visit visit) {
  std::uint64_t pos = start;
  while (fits(pos, 8, end)) {
    const BoxHeader h = read_box_header(file, pos);
    if (h.size < h.header_len || !fits(pos, h.size, end)) return;
    if (!visit(fourcc_text(file, pos), file.sub(pos + h.header_len, h.size - h.header_len))) {
      return;
    }
    pos += h.size;
  }
}

// A data atom: type indicator (4 bytes), locale (4 bytes), then the value. It counts only
// when there is a value.
constexpr std::size_t kDataHeader = 8;
// mean and name: version and flags (4 bytes), then the text.
constexpr std::size_t kFreeformTextHeader = 4;

std::string item_value(const Region& file, std::uint64_t start, std::uint64_t end) {
  std::string value = "(no data)";
  for_each_child(file, start, end, [&](const std::string& type, const Region& payload) {
    if (type != "data" || payload.size() <= kDataHeader) return true;
    value = "type=" + std::to_string(payload.u32_be(0)) + " " +
            preview_payload(payload.from(kDataHeader));
    return false;
  });
  return value;
}

std::string freeform_line(const Region& file, std::uint64_t start, std::uint64_t end,
                          std::uint64_t size) {
  std::string mean;
  std::string name;
  std::string data;
  for_each_child(file, start, end, [&](const std::string& type, const Region& payload) {
    if (type == "mean" && payload.size() > kFreeformTextHeader) {
      mean = without_trailing_nuls(utf8_lossy(payload.from(kFreeformTextHeader).bytes()));
    } else if (type == "name" && payload.size() > kFreeformTextHeader) {
      name = without_trailing_nuls(utf8_lossy(payload.from(kFreeformTextHeader).bytes()));
    } else if (type == "data" && payload.size() > kDataHeader) {
      data = preview_payload(payload.from(kDataHeader));
    }
    return true;
  });
  return "---- (size=" + std::to_string(size) + ") mean=\"" + mean + "\" name=\"" + name +
         "\" data=" + data;
}

// The text of an Xtra entry's first value, by its value type. Only the bytes shown are read.
std::string xtra_value_text(std::uint16_t type, const Region& value) {
  switch (type) {
    case 8:
      return "Unicode \"" + utf16le_lossy(value.bytes()) + "\"";
    case 19:
      if (value.size() != 8) return "int64u? wrong len " + std::to_string(value.size());
      return "int64u " + std::to_string(value.u64_le(0));
    case 21:
      return "date hex=" + hex_text(value.bytes(), "");
    default:
      return "type=" + std::to_string(type) + " hex=" + hex_text(value.bytes(0, 32), "");
  }
}

}  // namespace

void list_ilst_items(const Region& file, std::uint64_t start, std::uint64_t end, std::size_t depth,
                     std::string& out) {
  const std::string indent(2 * depth, ' ');
  std::uint64_t pos = start;
  while (fits(pos, 8, end)) {
    const BoxHeader h = read_box_header(file, pos);
    if (h.size < h.header_len || !fits(pos, h.size, end)) return;
    const std::string type = fourcc_text(file, pos);
    const std::uint64_t item_end = pos + h.size;
    out += indent;
    if (type == "----") {
      out += freeform_line(file, pos + h.header_len, item_end, h.size);
    } else {
      out += type + " (size=" + std::to_string(h.size) + ") " +
             item_value(file, pos + h.header_len, item_end);
    }
    out += '\n';
    pos = item_end;
  }
}

void list_xtra_entries(const Region& payload, std::size_t depth, std::string& out) {
  // Entry: size (4), name length (4), name, value count (4), then the values, each with its
  // size (4, itself and the type included), type (2) and bytes. Only the first value is shown.
  constexpr std::uint64_t kMinEntry = 12;
  constexpr std::uint64_t kCountAndValueHeader = 10;
  constexpr std::uint64_t kValueHeader = 6;
  const std::string indent(2 * depth, ' ');
  const std::uint64_t length = payload.size();
  std::uint64_t h = 0;
  while (fits(h, 8, length)) {
    const std::uint64_t entry_size = payload.u32_be(h);
    if (entry_size < kMinEntry || !fits(h, entry_size, length)) {
      out += indent + "[malformed Xtra entry @ " + std::to_string(h) +
             ", size=" + std::to_string(entry_size) + "]\n";
      return;
    }
    const std::uint64_t name_len = payload.u32_be(h + 4);
    if (name_len + kMinEntry > entry_size) {
      out += indent + "[malformed Xtra tag @ " + std::to_string(h) + "]\n";
      return;
    }
    const std::uint64_t entry_end = h + entry_size;
    const std::uint64_t count_pos = h + 8 + name_len;
    const std::string name = utf8_lossy(payload.bytes(h + 8, name_len));
    const std::uint32_t count = payload.u32_be(count_pos);

    std::string value;
    if (count != 0 && fits(count_pos, kCountAndValueHeader, entry_end)) {
      const std::uint64_t value_pos = count_pos + 4;
      const std::uint64_t value_size = payload.u32_be(value_pos);
      if (value_size >= kValueHeader && fits(value_pos, value_size, entry_end)) {
        value = xtra_value_text(payload.u16_be(value_pos + 4),
                                payload.sub(value_pos + kValueHeader, value_size - kValueHeader));
      }
    }
    out += indent + "\"" + name + "\" count=" + std::to_string(count) + " " + value + "\n";
    h = entry_end;
  }
}

}  // namespace korvel::boxlister
