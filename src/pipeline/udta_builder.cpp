#include "pipeline/udta_builder.hpp"

#include <fmt/format.h>

#include "pipeline/box_header_encoder.hpp"
#include "pipeline/mdir_meta.hpp"
#include "pipeline/tag_reader.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/xtra.hpp"

namespace korvel {

namespace {

void append(std::string& out, ByteSpan bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t field_number(const FieldBinding& b) {
  return static_cast<std::size_t>(&b - kFieldTable.data());
}

// True for an item that a written field stands for: its own code, and "gnre" for the genre.
bool is_written_code(FourCC code, const WrittenFields& written) {
  for (const FieldBinding& b : kFieldTable) {
    if (b.box != TagBox::kIlst || !written[field_number(b)]) continue;
    if (FourCC::of(b.key) == code) return true;
    if (b.member == FieldMember(&StandardFields::genre) && code == FourCC("gnre")) return true;
  }
  return false;
}

bool is_written_name(std::string_view name, const WrittenFields& written) {
  for (const FieldBinding& b : kFieldTable) {
    if (b.box == TagBox::kXtra && written[field_number(b)] && b.key == name) return true;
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

// Counts every field the merge holds; builds the bytes of those in `only`.
TableTags build_table_tags(const StandardFields& merged, const WrittenFields& only) {
  TableTags out;
  for (const FieldBinding& b : kFieldTable) {
    const bool wanted = only[field_number(b)];
    if (b.box == TagBox::kIlst) {
      if (auto value = item_value_of(merged, b)) {
        if (wanted) out.items += encode_ilst_item(FourCC::of(b.key), *value);
        ++out.item_count;
      }
    } else if (auto value = entry_value_of(merged, b)) {
      if (wanted) out.entries += encode_xtra_entry(b.key, *value);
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

// The fields whose old items (entries) give way: those the edit writes in the ilst (Xtra) that
// the reader reads, and every field in the others, which the reader never saw.
WrittenFields given_way(const WrittenFields& written, bool read_by_reader) {
  return read_by_reader ? written : WrittenFields().set();
}

void keep_ilst(ByteSpan ilst_payload, const WrittenFields& dropped, KeptTags& kept) {
  const std::uint64_t stop = for_each_child_box(ilst_payload, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (!is_written_code(h.type, dropped)) {
      append(kept.items, ilst_payload.subspan(offset, h.size));
    }
    return true;
  });
  append(kept.item_rest, ilst_payload.subspan(stop));
}

// meta_children: the bytes after the meta's version word.
void keep_tag_meta(ByteSpan meta_children, const WrittenFields& dropped, KeptTags& kept) {
  bool ilst_seen = false;
  const std::uint64_t stop = for_each_child_box(meta_children, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    const ByteSpan child = meta_children.subspan(offset, h.size);
    if (h.type == FourCC("hdlr")) return true;  // the new meta has its own
    // The reader takes the first ilst; its items move into the new one.
    if (h.type == FourCC("ilst") && !ilst_seen) {
      ilst_seen = true;
      keep_ilst(child.subspan(8), dropped, kept);
      return true;
    }
    append(kept.meta_children, child);
    return true;
  });
  append(kept.meta_rest, meta_children.subspan(stop));
}

void keep_xtra(ByteSpan xtra_payload, const WrittenFields& dropped, KeptTags& kept) {
  const std::uint64_t stop = for_each_xtra_entry(xtra_payload, [&](ByteSpan entry) {
    if (!is_written_name(xtra_entry_name(entry), dropped)) append(kept.entries, entry);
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

WrittenFields written_fields(const StandardFields& set, const std::vector<std::string>& clear) {
  WrittenFields written;
  for (const FieldBinding& b : kFieldTable) {
    std::visit([&](auto member) { written[field_number(b)] = (set.*member).has_value(); },
               b.member);
  }
  for (const std::string& name : clear) {
    if (auto index = StandardFields::field_index(name)) written[*index] = true;
  }
  return written;
}

std::expected<BuiltUdta, FormatError> build_udta(ByteSpan old_payload, const StandardFields& merged,
                                                 const WrittenFields& written) {
  std::string children;  // the old children that stay where they are
  KeptTags kept;
  // Only the ilst of the first tag meta and the last Xtra are read: untouched fields are kept
  // from those alone.
  const std::optional<ByteSpan> last_xtra = find_last_xtra(old_payload);
  bool tag_meta_seen = false;
  const std::uint64_t stop = for_each_child_box(old_payload, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    const ByteSpan child = old_payload.subspan(offset, h.size);
    if (h.type == FourCC("Xtra")) {
      const bool read = last_xtra && child.data() + 8 == last_xtra->data();
      keep_xtra(child.subspan(8), given_way(written, read), kept);
    } else if (h.type == FourCC("meta") && h.size >= 12 && has_mdir_handler(child.subspan(12))) {
      // meta carries a 4-byte version and flags before its children.
      keep_tag_meta(child.subspan(12), given_way(written, !tag_meta_seen), kept);
      tag_meta_seen = true;
    } else {
      append(children, child);
    }
    return true;
  });
  const ByteSpan rest = old_payload.subspan(stop);

  const TableTags table = build_table_tags(merged, written);
  std::string payload = std::move(children);
  payload +=
      maybe_meta(table.items + kept.items + kept.item_rest, kept.meta_children + kept.meta_rest);
  payload += maybe_xtra(table.entries + kept.entries + kept.entry_rest);
  append(payload, rest);

  const std::uint64_t udta_size = 8 + std::uint64_t{payload.size()};
  auto header = encode_box_header("udta", udta_size, SizeField::k32);
  if (!header) {
    return std::unexpected(FormatError(
        fmt::format("Hộp udta mới quá lớn ({} byte) cho trường kích thước 32-bit", udta_size)));
  }
  // Whatever was kept must not change what the tags read back as: the merged fields.
  const TableTags whole = build_table_tags(merged, WrittenFields().set());
  const std::string table_only = maybe_meta(whole.items, {}) + maybe_xtra(whole.entries);
  if (read_udta_tags(span_of(payload)) != read_udta_tags(span_of(table_only))) {
    return std::unexpected(
        FormatError("udta chứa dữ liệu không đọc được sẽ che các thẻ mới; tệp không được ghi"));
  }

  BuiltUdta built;
  built.box = std::move(*header);
  built.box += payload;
  built.item_count = table.item_count;
  built.entry_count = table.entry_count;
  return built;
}

}  // namespace korvel
