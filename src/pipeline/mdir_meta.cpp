#include "pipeline/mdir_meta.hpp"

#include "pipeline/id3_genres.hpp"
#include "pipeline/tag_table.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

std::optional<ByteSpan> ilst_payload_in(ByteSpan meta_children) {
  std::optional<ByteSpan> ilst;
  for_each_child_box(meta_children, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (h.type != FourCC("ilst")) return true;
    ilst = meta_children.subspan(offset + 8, h.size - 8);
    return false;
  });
  return ilst;
}

// The value of an item: its first data atom of at least 16 bytes, when usable.
std::optional<ItemValue> item_value(FourCC code, ByteSpan item) {
  std::optional<ByteSpan> atom;
  const ByteSpan children = item.subspan(8);
  for_each_child_box(children, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (h.type != FourCC("data") || h.size < 16) return true;
    atom = children.subspan(offset, h.size);
    return false;
  });
  if (!atom) return std::nullopt;
  return decode_item_value(code, be::u32(atom->data() + 8), atom->subspan(16));
}

}  // namespace

bool has_mdir_handler(ByteSpan meta_children) {
  std::optional<std::uint64_t> hdlr;
  for_each_child_box(meta_children, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (h.type != FourCC("hdlr") || h.size < 24) return true;
    hdlr = offset;
    return false;
  });
  // The handler type is bytes 16 to 19 of hdlr, after version, flags and pre_defined.
  return hdlr && FourCC::at(meta_children.data() + *hdlr + 16) == FourCC("mdir");
}

std::optional<ByteSpan> find_tag_ilst(ByteSpan udta) {
  // 32-bit sizes; a meta reaching past udta is read up to udta's end before the walk ends there,
  // and every other child ends the walk only once it cannot be stepped over.
  constexpr WalkRules kRules{SizeRule::kCompact, Smallest::kEight, AtEdge::kVisitThenStop,
                             AtEdge::kVisitThenStop};
  std::optional<ByteSpan> ilst;
  walk_boxes(udta, kRules, [&](const Box& h) {
    if (h.size < 12 || h.type != FourCC("meta")) return true;
    // meta carries a 4-byte version and flags before its children.
    const std::uint64_t end = std::min<std::uint64_t>(h.size, udta.size() - h.offset);
    const ByteSpan children = end > 12 ? udta.subspan(h.offset + 12, end - 12) : ByteSpan{};
    if (!has_mdir_handler(children)) return true;
    ilst = ilst_payload_in(children);
    return false;
  });
  return ilst;
}

IlstItems read_ilst_items(ByteSpan ilst_payload) {
  IlstItems items;
  for_each_child_box(ilst_payload, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (h.type == FourCC("----")) return true;
    if (auto value = item_value(h.type, ilst_payload.subspan(offset, h.size))) {
      items.insert_or_assign(h.type, std::move(*value));
    }
    return true;
  });
  return items;
}

std::optional<ItemValue> decode_item_value(FourCC code, std::uint32_t type_indicator,
                                           ByteSpan payload) {
  // Other writers end the pair after the total (6 bytes); both forms hold the same numbers.
  if (code == FourCC("disk") && type_indicator == kDataRaw &&
      (payload.size() == 8 || payload.size() == 6)) {
    return DiscPair{be::u16(payload.data() + 2), be::u16(payload.data() + 4)};
  }
  if (code == FourCC("gnre") && (type_indicator == kDataRaw || type_indicator == kDataBeInteger) &&
      payload.size() == 2) {
    if (auto name = id3_genre_name(be::u16(payload.data()))) return std::string(*name);
    return std::nullopt;
  }
  if (code == FourCC("tmpo") && type_indicator == kDataBeInteger && payload.size() == 2) {
    return be::u16(payload.data());
  }
  if (type_indicator == kDataUtf8 && unicode::is_valid_utf8(payload)) {
    return std::string(reinterpret_cast<const char*>(payload.data()), payload.size());
  }
  return std::nullopt;
}

std::string mdir_hdlr() {
  std::string out;
  be::put_u32(out, 33);
  out += "hdlr";
  be::put_u32(out, 0);  // version and flags
  be::put_u32(out, 0);  // pre_defined
  out += "mdir";
  out += "appl";
  be::put_u32(out, 0);
  be::put_u32(out, 0);
  out.push_back('\0');  // the empty name
  return out;
}

std::string encode_ilst_item(FourCC code, const ItemValue& value) {
  std::uint32_t type_indicator = kDataUtf8;
  std::string payload;
  if (const auto* text = std::get_if<std::string>(&value)) {
    payload = *text;
  } else if (const auto* pair = std::get_if<DiscPair>(&value)) {
    type_indicator = kDataRaw;
    be::put_u16(payload, 0);
    be::put_u16(payload, pair->disc);
    be::put_u16(payload, pair->total);
    be::put_u16(payload, 0);
  } else {
    type_indicator = kDataBeInteger;
    be::put_u16(payload, std::get<std::uint16_t>(value));
  }
  // An item is 8 bytes of header around one data atom of 16 + the payload.
  std::string out;
  be::put_u32(out, static_cast<std::uint32_t>(24 + payload.size()));
  out += code.view();
  be::put_u32(out, static_cast<std::uint32_t>(16 + payload.size()));
  out += "data";
  be::put_u32(out, type_indicator);  // 00 00 00 and the indicator
  be::put_u32(out, 0);               // locale
  out += payload;
  return out;
}

std::string encode_tag_meta(std::string_view ilst_payload, std::string_view more_children) {
  const std::string hdlr = mdir_hdlr();
  std::string out;
  be::put_u32(out, static_cast<std::uint32_t>(12 + hdlr.size() + 8 + ilst_payload.size() +
                                              more_children.size()));
  out += "meta";
  be::put_u32(out, 0);  // version and flags
  out += hdlr;
  be::put_u32(out, static_cast<std::uint32_t>(8 + ilst_payload.size()));
  out += "ilst";
  out += ilst_payload;
  out += more_children;
  return out;
}

}  // namespace korvel
