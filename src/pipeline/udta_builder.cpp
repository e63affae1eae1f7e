#include "pipeline/udta_builder.hpp"

#include <fmt/format.h>

#include "pipeline/mdir_meta.hpp"
#include "pipeline/tag_reader.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/xtra.hpp"

namespace korvel {

namespace {

void append(std::string& out, ByteSpan bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool is_table_code(FourCC code) {
  for (const FieldBinding& b : kFieldTable) {
    if (b.box == TagBox::kIlst && FourCC::of(b.key) == code) return true;
  }
  return false;
}

bool is_table_name(std::string_view name) {
  for (const FieldBinding& b : kFieldTable) {
    if (b.box == TagBox::kXtra && b.key == name) return true;
  }
  return false;
}

// The value an ilst field of the merge stores, when present.
std::optional<ItemValue> item_value_of(const StandardFields& fields, const FieldBinding& b) {
  switch (b.kind) {
    case ValueKind::kText:
      if (const auto& v = field_of<std::string>(fields, b)) {
        return *v;
      }
      break;
    case ValueKind::kDiscPair:
      if (const auto& v = field_of<DiscPair>(fields, b)) {
        return *v;
      }
      break;
    case ValueKind::kTempo:
      if (const auto& v = field_of<std::uint16_t>(fields, b)) {
        return *v;
      }
      break;
    case ValueKind::kTagList:
    case ValueKind::kRating:
      break;  // Xtra kinds
  }
  return std::nullopt;
}

// The value an Xtra field of the merge stores, when present.
std::optional<XtraValue> entry_value_of(const StandardFields& fields, const FieldBinding& b) {
  switch (b.kind) {
    case ValueKind::kText:
      if (const auto& v = field_of<std::string>(fields, b)) {
        return *v;
      }
      break;
    case ValueKind::kTagList:
      if (const auto& v = field_of<std::vector<std::string>>(fields, b)) {
        return join_tags(*v);
      }
      break;
    case ValueKind::kRating:
      if (const auto& v = field_of<std::uint8_t>(fields, b)) {
        return stored_rating_from_stars(*v);
      }
      break;
    case ValueKind::kDiscPair:
    case ValueKind::kTempo:
      break;  // ilst kinds
  }
  return std::nullopt;
}

// The items and entries of the field table for the merged fields, in table order.
struct TableTags {
  std::string items;
  std::string entries;
  std::size_t item_count = 0;
  std::size_t entry_count = 0;
};

TableTags build_table_tags(const StandardFields& merged) {
  TableTags out;
  for (const FieldBinding& b : kFieldTable) {
    if (b.box == TagBox::kIlst) {
      if (auto value = item_value_of(merged, b)) {
        out.items += encode_ilst_item(FourCC::of(b.key), *value);
        ++out.item_count;
      }
    } else if (auto value = entry_value_of(merged, b)) {
      out.entries += encode_xtra_entry(b.key, *value);
      ++out.entry_count;
    }
  }
  return out;
}

// What the old tag metas and Xtra boxes hold beside the table's items and entries.
struct KeptTags {
  std::string items;          // items of other codes
  std::string item_rest;      // the bytes each ilst's item walk could not step over
  std::string meta_children;  // children of the tag metas other than their handler and ilst
  std::string meta_rest;      // the bytes each meta's child walk could not step over
  std::string entries;        // entries of other names
  std::string entry_rest;     // the bytes each Xtra's entry walk could not step over
};

void keep_ilst(ByteSpan ilst_payload, KeptTags& kept) {
  const std::uint64_t stop =
      for_each_child_box(ilst_payload, [&](std::uint64_t offset, const BoxHeader& h) {
        if (!is_table_code(h.type)) append(kept.items, ilst_payload.subspan(offset, h.size));
        return true;
      });
  append(kept.item_rest, ilst_payload.subspan(stop));
}

// meta_children: the bytes after the meta's version word.
void keep_tag_meta(ByteSpan meta_children, KeptTags& kept) {
  bool ilst_seen = false;
  const std::uint64_t stop =
      for_each_child_box(meta_children, [&](std::uint64_t offset, const BoxHeader& h) {
        const ByteSpan child = meta_children.subspan(offset, h.size);
        if (h.type == FourCC("hdlr")) return true;  // the new meta has its own
        // The reader takes the first ilst; its items move into the new one.
        if (h.type == FourCC("ilst") && !ilst_seen) {
          ilst_seen = true;
          keep_ilst(child.subspan(8), kept);
          return true;
        }
        append(kept.meta_children, child);
        return true;
      });
  append(kept.meta_rest, meta_children.subspan(stop));
}

void keep_xtra(ByteSpan xtra_payload, KeptTags& kept) {
  const std::uint64_t stop = for_each_xtra_entry(xtra_payload, [&](ByteSpan entry) {
    if (!is_table_name(xtra_entry_name(entry))) append(kept.entries, entry);
  });
  append(kept.entry_rest, xtra_payload.subspan(stop));
}

std::string maybe_meta(std::string_view ilst_payload, std::string_view more_children) {
  if (ilst_payload.empty() && more_children.empty()) return {};
  return encode_tag_meta(ilst_payload, more_children);
}

std::string maybe_xtra(std::string_view entries) {
  return entries.empty() ? std::string() : encode_xtra(entries);
}

ByteSpan span_of(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

StandardFields merge_edit(const StandardFields& current, const StandardFields& set,
                          const std::vector<std::string>& clear) {
  StandardFields merged = current;
  for (const FieldBinding& b : kFieldTable) {
    std::visit(
        [&](auto member) {
          if (set.*member) merged.*member = set.*member;
        },
        b.member);
  }
  for (const std::string& name : clear) {
    if (auto index = StandardFields::field_index(name)) {
      std::visit([&](auto member) { (merged.*member).reset(); }, kFieldTable[*index].member);
    }
  }
  return merged;
}

std::expected<BuiltUdta, std::string> build_udta(ByteSpan old_payload,
                                                 const StandardFields& merged) {
  std::string children;  // the old children that stay where they are
  KeptTags kept;
  const std::uint64_t stop = for_each_child_box(old_payload, [&](std::uint64_t offset,
                                                                 const BoxHeader& h) {
    const ByteSpan child = old_payload.subspan(offset, h.size);
    if (h.type == FourCC("Xtra")) {
      keep_xtra(child.subspan(8), kept);
    } else if (h.type == FourCC("meta") && h.size >= 12 && has_mdir_handler(child.subspan(12))) {
      // meta carries a 4-byte version and flags before its children.
      keep_tag_meta(child.subspan(12), kept);
    } else {
      append(children, child);
    }
    return true;
  });
  const ByteSpan rest = old_payload.subspan(stop);

  const TableTags table = build_table_tags(merged);
  std::string payload = std::move(children);
  payload +=
      maybe_meta(table.items + kept.items + kept.item_rest, kept.meta_children + kept.meta_rest);
  payload += maybe_xtra(table.entries + kept.entries + kept.entry_rest);
  append(payload, rest);

  if (8 + std::uint64_t{payload.size()} >= kMaxBox32) {
    return std::unexpected(fmt::format(
        "Hộp udta mới quá lớn ({} byte) cho trường kích thước 32-bit", 8 + payload.size()));
  }
  // Whatever was kept must not change what the tags read back as.
  const std::string table_only = maybe_meta(table.items, {}) + maybe_xtra(table.entries);
  if (read_udta_tags(span_of(payload)) != read_udta_tags(span_of(table_only))) {
    return std::unexpected(
        std::string("udta chứa dữ liệu không đọc được sẽ che các thẻ mới; tệp không được ghi"));
  }

  BuiltUdta built;
  be::put_u32(built.box, static_cast<std::uint32_t>(8 + payload.size()));
  built.box += "udta";
  built.box += payload;
  built.item_count = table.item_count;
  built.entry_count = table.entry_count;
  return built;
}

}  // namespace korvel
