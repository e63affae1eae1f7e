#include "pipeline/relayout.hpp"

#include <optional>

#include "pipeline/box_header_encoder.hpp"

namespace korvel {

namespace {

using MutableBytes = std::span<std::uint8_t>;

// The writable bytes of `part`, a view into `whole`.
MutableBytes writable(MutableBytes whole, ByteSpan part) {
  return whole.subspan(static_cast<std::size_t>(part.data() - whole.data()), part.size());
}

// The children of a container's payload (kContainerWalk: a size field of 0 is no size inside a
// container, so the walk stops there as at any header that does not fit); `walked` is where it
// stopped.
std::vector<Box> children_of(ByteSpan payload, std::uint64_t* walked = nullptr) {
  std::vector<Box> out;
  const WalkEnd end = walk_boxes(payload, kContainerWalk, [&](const Box& box) {
    out.push_back(box);
    return true;
  });
  if (walked) *walked = end.at;
  return out;
}

// The children of a container that must be walked to its end (a tail too short for a box, such
// as QuickTime's 4-byte terminator, aside).
std::optional<std::vector<Box>> all_children_of(ByteSpan payload) {
  std::uint64_t walked = 0;
  auto out = children_of(payload, &walked);
  if (payload.size() - walked >= 8) return std::nullopt;
  return out;
}

ByteSpan payload_of(ByteSpan range, const Box& c) {
  return range.subspan(c.offset + c.header_size, c.size - c.header_size);
}

std::optional<Box> first_of(const std::vector<Box>& boxes, FourCC type) {
  for (const Box& c : boxes) {
    if (c.type == type) return c;
  }
  return std::nullopt;
}

// Where an old file offset lies after moov has moved to the end: before moov it stays, after
// moov it moves down by moov's size. Inside moov or past the file there is no media to follow,
// and the answer says which.
struct Shift {
  std::uint64_t moov_offset = 0;
  std::uint64_t moov_size = 0;
  std::uint64_t file_size = 0;

  std::expected<std::uint64_t, std::string_view> operator()(std::uint64_t offset) const {
    if (offset >= file_size) return std::unexpected(relayout_texts::kChunkPastFile);
    if (offset < moov_offset) return offset;
    if (offset - moov_offset < moov_size) return std::unexpected(relayout_texts::kChunkInMoov);
    return offset - moov_size;
  }
};

// The chunk offsets of one sample table, moved in place. `table` is the stco or co64 box's
// payload in the new moov: version and flags, entry count, then the entries.
std::expected<void, FormatError> move_chunk_offsets(MutableBytes table, std::size_t width,
                                                    const Shift& shift) {
  if (table.size() < 8)
    return std::unexpected(FormatError(std::string(relayout_texts::kSampleTables)));
  const std::uint64_t count = be::u32(table.data() + 4);
  if (count > (table.size() - 8) / width) {
    return std::unexpected(FormatError(std::string(relayout_texts::kSampleTables)));
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t* entry = table.data() + 8 + i * width;
    const std::uint64_t old = width == 4 ? be::u32(entry) : be::u64(entry);
    auto moved = shift(old);
    if (!moved) return std::unexpected(FormatError(std::string(moved.error())));
    if (width == 4) {
      // Offsets only move down, so a 32-bit entry keeps fitting; checked all the same.
      if (*moved >= kMaxBox32) {
        return std::unexpected(FormatError(std::string(relayout_texts::kNeeds64Bit)));
      }
      be::set_u32(entry, static_cast<std::uint32_t>(*moved));
    } else {
      be::set_u64(entry, *moved);
    }
  }
  return {};
}

// True when every entry of a dref payload (version and flags, entry count, entries) says that
// the media lies in this file (flag 1).
bool media_in_this_file(ByteSpan dref) {
  if (dref.size() < 8) return false;
  const std::uint32_t count = be::u32(dref.data() + 4);
  auto entries = children_of(dref.subspan(8));
  if (entries.size() < count) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Box& e = entries[i];
    if (e.size < e.header_size + 4) return false;
    if ((be::u32(dref.data() + 8 + e.offset + e.header_size) & 1) == 0) return false;
  }
  return true;
}

// Moves the chunk offsets of one track; `trak` is its payload inside the new moov's bytes.
std::expected<void, FormatError> move_track(MutableBytes trak, const Shift& shift) {
  auto fail = [](std::string_view why) { return std::unexpected(FormatError(std::string(why))); };
  auto walk = [&](ByteSpan range, FourCC type) -> std::expected<std::optional<Box>, FormatError> {
    auto kids = all_children_of(range);
    if (!kids) return fail(relayout_texts::kSampleTables);
    return first_of(*kids, type);
  };
  // A track without media, handler or sample table has no chunks to follow.
  auto mdia = walk(trak, "mdia");
  if (!mdia) return std::unexpected(mdia.error());
  if (!*mdia) return {};
  const ByteSpan mdia_payload = payload_of(trak, **mdia);
  auto minf = walk(mdia_payload, "minf");
  if (!minf) return std::unexpected(minf.error());
  if (!*minf) return {};
  const ByteSpan minf_payload = payload_of(mdia_payload, **minf);
  auto minf_kids = all_children_of(minf_payload);
  if (!minf_kids) return fail(relayout_texts::kSampleTables);

  if (auto dinf = first_of(*minf_kids, "dinf")) {
    const ByteSpan dinf_payload = payload_of(minf_payload, *dinf);
    for (const Box& c : children_of(dinf_payload)) {
      if (c.type == FourCC("dref") && !media_in_this_file(payload_of(dinf_payload, c))) {
        return fail(relayout_texts::kExternalMedia);
      }
    }
  }
  auto stbl = first_of(*minf_kids, "stbl");
  if (!stbl) return {};
  const ByteSpan stbl_payload = payload_of(minf_payload, *stbl);
  auto tables = all_children_of(stbl_payload);
  if (!tables) return fail(relayout_texts::kSampleTables);
  for (const Box& c : *tables) {
    const bool stco = c.type == FourCC("stco");
    if (c.type == FourCC("saio")) return fail(relayout_texts::kOtherOffsets);
    if (!stco && c.type != FourCC("co64")) continue;
    const MutableBytes table = writable(trak, payload_of(stbl_payload, c));
    if (auto moved = move_chunk_offsets(table, stco ? 4 : 8, shift); !moved) return moved;
  }
  return {};
}

bool holds_item_offsets(ByteSpan meta_payload) {
  if (meta_payload.size() < 4) return false;
  return first_of(children_of(meta_payload.subspan(4)), "iloc").has_value();
}

// The new moov: its children as they are, with the chunk offsets moved when `shift` is given
// and new_udta in place of the first udta (after the children when there is none).
std::expected<std::string, FormatError> rebuild_moov(ByteSpan moov, const Shift* shift,
                                                     std::string_view new_udta) {
  auto fail = [](std::string_view why) { return std::unexpected(FormatError(std::string(why))); };
  const bool wide = moov.size() >= 16 && be::u32(moov.data()) == 1;
  const std::uint32_t header_size = wide ? 16 : 8;
  if (moov.size() < header_size) return fail(relayout_texts::kMoovChildren);
  std::string payload(reinterpret_cast<const char*>(moov.data()) + header_size,
                      moov.size() - header_size);
  const MutableBytes bytes(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size());
  const ByteSpan view(bytes);

  std::uint64_t walked = 0;
  const std::vector<Box> kids = children_of(view, &walked);
  // A tail that could hide a track or a udta cannot be followed (nor can the new udta go after
  // it); one too short for a box is kept at the end.
  if (view.size() - walked >= 8) return fail(relayout_texts::kMoovChildren);
  std::optional<Box> udta;
  for (const Box& c : kids) {
    if (c.type == FourCC("mvex")) return fail(relayout_texts::kFragmented);
    if (c.type == FourCC("udta") && !udta) udta = c;
    if (!shift) continue;
    if (c.type == FourCC("trak")) {
      const MutableBytes trak = writable(bytes, payload_of(view, c));
      if (auto moved = move_track(trak, *shift); !moved) return std::unexpected(moved.error());
    } else if (c.type == FourCC("meta") && holds_item_offsets(payload_of(view, c))) {
      return fail(relayout_texts::kOtherOffsets);
    }
  }

  const std::uint64_t cut = udta ? udta->offset : walked;
  const std::uint64_t resume = udta ? udta->offset + udta->size : walked;
  const std::uint64_t new_size = header_size + cut + new_udta.size() + (payload.size() - resume);
  auto header = encode_box_header("moov", new_size, wide ? SizeField::k64 : SizeField::k32);
  if (!header) return fail(relayout_texts::kNeeds64Bit);
  std::string out = std::move(*header);
  out.append(payload, 0, cut);
  out += new_udta;
  out.append(payload, resume);
  return out;
}

}  // namespace

std::optional<ByteSpan> moov_udta_payload(ByteSpan moov) {
  const std::uint32_t header_size = moov.size() >= 16 && be::u32(moov.data()) == 1 ? 16 : 8;
  if (moov.size() < header_size) return std::nullopt;
  const ByteSpan payload = moov.subspan(header_size);
  auto udta = first_of(children_of(payload), "udta");
  if (!udta) return std::nullopt;
  return payload_of(payload, *udta);
}

std::expected<RelayoutPlan, FormatError> plan_relayout(const std::vector<TopBox>& boxes,
                                                       std::uint64_t file_size, ByteSpan moov,
                                                       std::string_view new_udta) {
  auto fail = [](std::string_view why) { return std::unexpected(FormatError(std::string(why))); };
  std::optional<std::size_t> moov_at;
  bool offsets_elsewhere = false;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const FourCC type = boxes[i].type;
    if (type == FourCC("moof") || type == FourCC("mfra") || type == FourCC("sidx") ||
        type == FourCC("ssix") || type == FourCC("styp")) {
      return fail(relayout_texts::kFragmented);
    }
    if (type == FourCC("moov")) {
      if (moov_at) return fail(relayout_texts::kMoovCount);
      moov_at = i;
    }
    offsets_elsewhere = offsets_elsewhere || boxes[i].holds_item_offsets;
  }
  if (!moov_at) return fail(relayout_texts::kMoovCount);
  const TopBox& old_moov = boxes[*moov_at];
  if (moov.size() != old_moov.size) return fail(relayout_texts::kMoovChildren);

  // Nothing moves when moov ends the file already: only its udta changes.
  const bool moves = *moov_at + 1 < boxes.size();
  if (moves && offsets_elsewhere) return fail(relayout_texts::kOtherOffsets);
  const Shift shift{old_moov.offset, old_moov.size, file_size};
  auto new_moov = rebuild_moov(moov, moves ? &shift : nullptr, new_udta);
  if (!new_moov) return std::unexpected(new_moov.error());

  RelayoutPlan plan;
  if (old_moov.offset > 0) plan.add(OldRange{0, old_moov.offset});
  if (moves) {
    const std::uint64_t after = old_moov.offset + old_moov.size;
    const TopBox& last = boxes.back();
    if (last.size_to_end) {
      // It no longer runs to the end of the file: it gets its real size.
      auto header = encode_box_header(last.type, last.size, SizeField::k32);
      if (!header) return fail(relayout_texts::kNeeds64Bit);
      if (last.offset > after) plan.add(OldRange{after, last.offset - after});
      plan.add(std::move(*header));
      plan.add(OldRange{last.offset + 8, last.size - 8});
    } else {
      plan.add(OldRange{after, file_size - after});
    }
  }
  plan.add(std::move(*new_moov));
  return plan;
}

}  // namespace korvel
