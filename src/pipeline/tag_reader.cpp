/*
 * Turns a udta payload into StandardFields and reads that payload from a file. read_udta_tags
 * looks up each field table binding among the ilst items of the tag meta or the entries of the
 * last Xtra box. The fill helpers store a value only when its alternative fits the binding's kind.
 * read_file_udta locates moov and udta and reads just udta's payload; read_tags_from_file turns
 * every error except a read error into empty fields.
 */
#include "pipeline/tag_reader.hpp"

#include <new>
#include <stdexcept>

#include "io_error.hpp"
#include "pipeline/mdir_meta.hpp"
#include "pipeline/tag_table.hpp"
#include "pipeline/xtra.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

template <typename Value>
std::string* text_in(Value& value) {
  return std::get_if<std::string>(&value);
}

void fill_from_item(StandardFields& fields, const FieldBinding& b, ItemValue& value) {
  switch (b.kind) {
    case ValueKind::kText:
      // A value of another alternative leaves the field unset; the text is moved out of the item
      // map.
      if (auto* text = text_in(value)) {
        field_of<std::string>(fields, b) = std::move(*text);
      }
      break;
    case ValueKind::kDiscPair:
      if (auto* pair = std::get_if<DiscPair>(&value)) {
        field_of<DiscPair>(fields, b) = *pair;
      }
      break;
    case ValueKind::kTempo:
      if (auto* number = std::get_if<std::uint16_t>(&value)) {
        field_of<std::uint16_t>(fields, b) = *number;
      }
      break;
    // Tag lists and ratings come only from Xtra, so nothing is stored here.
    case ValueKind::kTagList:
    case ValueKind::kRating:
      break;  // Xtra kinds
  }
}

void fill_from_entry(StandardFields& fields, const FieldBinding& b, XtraValue& value) {
  switch (b.kind) {
    case ValueKind::kText:
      if (auto* text = text_in(value)) {
        field_of<std::string>(fields, b) = std::move(*text);
      }
      break;
    case ValueKind::kTagList:
      if (auto* text = text_in(value)) {
        field_of<std::vector<std::string>>(fields, b) = split_tags(*text);
      }
      break;
    case ValueKind::kRating:
      // The stored number becomes stars through stars_from_stored_rating before it is kept.
      if (auto* stored = std::get_if<std::uint64_t>(&value)) {
        field_of<std::uint8_t>(fields, b) = stars_from_stored_rating(*stored);
      }
      break;
    case ValueKind::kDiscPair:
    case ValueKind::kTempo:
      break;  // ilst kinds
  }
}

}  // namespace

StandardFields read_udta_tags(ByteSpan udta_payload) {
  IlstItems items;
  if (auto ilst = find_tag_ilst(udta_payload)) items = read_ilst_items(*ilst);
  XtraEntries entries;
  // Only the last Xtra box is read; entries in earlier ones are not seen.
  if (auto xtra = find_last_xtra(udta_payload)) entries = read_xtra_entries(*xtra);

  StandardFields fields;
  for (const FieldBinding& b : kFieldTable) {
    if (b.box == TagBox::kIlst) {
      if (auto it = items.find(FourCC::of(b.key)); it != items.end()) {
        fill_from_item(fields, b, it->second);
      }
    } else if (auto it = entries.find(b.key); it != entries.end()) {
      fill_from_entry(fields, b, it->second);
    }
  }
  // A genre stored by its number counts only where no genre text is stored.
  if (!fields.genre) {
    if (auto it = items.find(FourCC("gnre")); it != items.end()) {
      if (auto* name = std::get_if<std::string>(&it->second)) fields.genre = std::move(*name);
    }
  }
  return fields;
}

StandardFields read_current_tags(ByteSpan file) {
  auto boxes = find_moov_udta(file);
  // Bytes without moov or udta give fields that are all unset.
  if (!boxes) return {};
  return read_udta_tags(file.subspan(boxes->udta.payload_offset(), boxes->udta.payload_size()));
}

Result<FileUdta> read_file_udta(const platform::File& file, std::uint64_t file_size) {
  return read_file_udta(ReadAheadFile(file, file_size));
}

Result<FileUdta> read_file_udta(const ReadAheadFile& file) {
  auto boxes = locate_moov_udta(file, file.length());
  if (!boxes) return std::unexpected(std::move(boxes.error()));
  FileUdta udta{*boxes, {}};
  // The size comes from the file: one that memory cannot hold is reported, not thrown.
  try {
    // Only udta's payload is read into memory; the rest stays in the file.
    udta.payload.resize(boxes->udta.payload_size());
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory_error());
  } catch (const std::length_error&) {
    return std::unexpected(out_of_memory_error());
  }
  auto got = file.read_at(boxes->udta.payload_offset(), udta.payload);
  if (!got) return std::unexpected(std::move(got.error()));
  // Getting fewer bytes than the payload is a short read, not partial tags.
  if (*got != udta.payload.size()) return std::unexpected(short_read_error());
  return udta;
}

Result<StandardFields> read_tags_from_file(const platform::File& file, std::uint64_t file_size) {
  return read_tags_from_file(ReadAheadFile(file, file_size));
}

Result<StandardFields> read_tags_from_file(const ReadAheadFile& file) {
  auto udta = read_file_udta(file);
  if (!udta) {
    if (udta.error().kind() == AppError::Kind::Io) return std::unexpected(udta.error());
    return StandardFields{};  // no usable moov or udta: no tags
  }
  return read_udta_tags(udta->payload);
}

// Splits on ';', trims each piece and drops empty ones: " a; ;b;" gives {"a", "b"}, and an empty
// text gives no tags.
std::vector<std::string> split_tags(std::string_view text) {
  std::vector<std::string> tags;
  while (true) {
    const std::size_t cut = text.find(';');
    const std::string_view piece = unicode::trim_white_space(text.substr(0, cut));
    if (!piece.empty()) tags.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return tags;
}

}  // namespace korvel
