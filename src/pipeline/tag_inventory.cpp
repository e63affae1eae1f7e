/*
 * Names what a udta payload holds and finds what a rewrite dropped. inventory walks udta's
 * children. It descends into Xtra entries, and for a meta with the tag handler, into its children
 * and ilst items; code_text and item_name make the printable names. missing_after_write leaves out
 * every name the edit touches, then matches the before list against the after list one name at a
 * time.
 */
#include "pipeline/tag_inventory.hpp"

#include <algorithm>

#include "pipeline/mdir_meta.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/xtra.hpp"

namespace korvel {

namespace {

std::string code_text(FourCC code) {
  std::string out;
  for (std::uint8_t byte : code.bytes) {
    // 0xA9 becomes the UTF-8 "©"; other bytes outside printable ASCII become '?', so the bytes
    // 0x01 'a' 'b' 'c' read "?abc".
    if (byte == 0xA9) {
      out += "\u00A9";
    } else {
      out += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
  }
  return out;
}

std::string text_of(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A freeform item is told apart by its mean and name (full boxes: a version word, then text).
std::string item_name(ByteSpan item, FourCC code) {
  std::string name = "ilst/" + code_text(code);
  if (code != FourCC("----")) return name;
  // Skips the item's 8-byte header; mean and name each skip 8 header bytes and 4 version bytes. A
  // repeated one keeps its last text, and a missing one leaves an empty part, as in "ilst/----::".
  const ByteSpan children = item.subspan(8);
  std::string mean, key;
  for_each_child_box(children, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    if (h.size >= 12 && (h.type == FourCC("mean") || h.type == FourCC("name"))) {
      (h.type == FourCC("mean") ? mean : key) = text_of(children.subspan(offset + 12, h.size - 12));
    }
    return true;
  });
  return name + ":" + mean + ":" + key;
}

std::vector<std::string> inventory(ByteSpan udta) {
  std::vector<std::string> names;
  for_each_child_box(udta, [&](const Box& h) {
    const std::uint64_t offset = h.offset;
    const ByteSpan child = udta.subspan(offset, h.size);
    if (h.type == FourCC("Xtra")) {
      for_each_xtra_entry(child.subspan(8), [&](ByteSpan entry) {
        names.push_back("Xtra/" + std::string(xtra_entry_name(entry)));
      });
    } else if (h.type == FourCC("meta") && h.size >= 12 && has_mdir_handler(child.subspan(12))) {
      const ByteSpan meta = child.subspan(12);
      for_each_child_box(meta, [&](const Box& m) {
        const std::uint64_t at = m.offset;
        if (m.type == FourCC("ilst")) {
          const ByteSpan ilst = meta.subspan(at + 8, m.size - 8);
          for_each_child_box(ilst, [&](const Box& i) {
            const std::uint64_t item = i.offset;
            names.push_back(item_name(ilst.subspan(item, i.size), i.type));
            return true;
          });
        } else if (m.type != FourCC("hdlr")) {
          names.push_back("meta/" + code_text(m.type));
        }
        return true;
      });
    } else {
      names.push_back("udta/" + code_text(h.type));
    }
    return true;
  });
  return names;
}

bool edited(const FieldBinding& b, const StandardFields& set,
            const std::vector<std::string>& clear) {
  const bool in_set = std::visit([&](auto member) { return (set.*member).has_value(); }, b.member);
  return in_set || std::ranges::find(clear, b.field) != clear.end();
}

}  // namespace

std::vector<std::string> missing_after_write(ByteSpan before, ByteSpan after,
                                             const StandardFields& set,
                                             const std::vector<std::string>& clear) {
  std::vector<std::string> changed;
  for (const FieldBinding& b : kFieldTable) {
    if (!edited(b, set, clear)) continue;
    if (b.box == TagBox::kIlst) {
      changed.push_back("ilst/" + code_text(FourCC::of(b.key)));
      // The gnre item is read as the genre when no genre text exists, so an edited genre covers it
      // too.
      if (b.field == "genre") changed.push_back("ilst/gnre");
    } else {
      changed.push_back("Xtra/" + std::string(b.key));
    }
  }
  // Names are matched as a multiset: each name in before uses up one equal name in after, so two
  // udta/free before and one after report one missing.
  std::vector<std::string> left = inventory(after);
  std::vector<std::string> missing;
  for (const std::string& name : inventory(before)) {
    if (std::ranges::find(changed, name) != changed.end()) continue;
    if (auto it = std::ranges::find(left, name); it != left.end()) {
      left.erase(it);
    } else {
      missing.push_back(name);
    }
  }
  return missing;
}

}  // namespace korvel
