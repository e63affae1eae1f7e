#pragma once
// Where each of the 25 standard fields lives in a file: its box (an ilst item or an Xtra entry),
// the item code or property name, and the kind of value stored there. Reading and writing are
// both driven by this one table. It is in field order, which is also the order in which the
// writer lays out the items of each box.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pipeline/fields.hpp"

namespace korvel {

enum class TagBox { kIlst, kXtra };

enum class ValueKind {
  kText,      // ilst: data atom type 1, UTF-8; Xtra: value type 8, UTF-16LE with a NUL unit
  kTagList,   // Xtra text: the tags joined with ";"
  kRating,    // Xtra value type 19: the stored rating (0-99) for the stars
  kDiscPair,  // ilst disk: data atom type 0, 00 00 disc total 00 00
  kTempo,     // ilst tmpo: data atom type 21, 16-bit big-endian
};

// The StandardFields member of a field; its alternative follows the value kind (same order).
using FieldMember = std::variant<std::optional<std::string> StandardFields::*,
                                 std::optional<std::vector<std::string>> StandardFields::*,
                                 std::optional<std::uint8_t> StandardFields::*,
                                 std::optional<DiscPair> StandardFields::*,
                                 std::optional<std::uint16_t> StandardFields::*>;

struct FieldBinding {
  std::string_view field;  // the JSON key
  TagBox box;
  // The 4-byte item code (ilst; "\251" is the byte 0xA9) or the property name (Xtra).
  std::string_view key;
  ValueKind kind;
  FieldMember member;
};

// The field of `fields` that a binding names, as its optional value of type T (the type must be
// the one the binding's kind stands for).
template <typename T>
const std::optional<T>& field_of(const StandardFields& fields, const FieldBinding& b) {
  return fields.*std::get<std::optional<T> StandardFields::*>(b.member);
}
template <typename T>
std::optional<T>& field_of(StandardFields& fields, const FieldBinding& b) {
  return fields.*std::get<std::optional<T> StandardFields::*>(b.member);
}

// Data atom type indicators and Xtra value types.
inline constexpr std::uint32_t kDataRaw = 0;
inline constexpr std::uint32_t kDataUtf8 = 1;
inline constexpr std::uint32_t kDataBeInteger = 21;
inline constexpr std::uint16_t kXtraText = 8;
inline constexpr std::uint16_t kXtraInteger = 19;

namespace tag_table_detail {
using SF = StandardFields;
constexpr FieldBinding ilst(std::string_view field, std::string_view code, ValueKind kind,
                            FieldMember member) {
  return {field, TagBox::kIlst, code, kind, member};
}
constexpr FieldBinding xtra(std::string_view field, std::string_view name, ValueKind kind,
                            FieldMember member) {
  return {field, TagBox::kXtra, name, kind, member};
}
}  // namespace tag_table_detail

inline constexpr std::array<FieldBinding, 25> kFieldTable = [] {
  using namespace tag_table_detail;
  using K = ValueKind;
  return std::array<FieldBinding, 25>{{
      ilst("title", "\251nam", K::kText, &SF::title),
      xtra("subtitle", "WM/SubTitle", K::kText, &SF::subtitle),
      xtra("rating", "WM/SharedUserRating", K::kRating, &SF::rating),
      xtra("tags", "WM/Category", K::kTagList, &SF::tags),
      ilst("comments", "\251cmt", K::kText, &SF::comments),
      ilst("contributing_artists", "\251ART", K::kText, &SF::contributing_artists),
      ilst("year", "\251day", K::kText, &SF::year),
      ilst("genre", "\251gen", K::kText, &SF::genre),
      xtra("directors", "WM/Director", K::kText, &SF::directors),
      xtra("producers", "WM/Producer", K::kText, &SF::producers),
      xtra("writers", "WM/Writer", K::kText, &SF::writers),
      xtra("publisher", "WM/Publisher", K::kText, &SF::publisher),
      xtra("content_provider", "WM/ContentDistributor", K::kText, &SF::content_provider),
      xtra("encoded_by", "WM/EncodedBy", K::kText, &SF::encoded_by),
      xtra("author_url", "WM/AuthorURL", K::kText, &SF::author_url),
      xtra("promotion_url", "WM/PromotionURL", K::kText, &SF::promotion_url),
      xtra("parental_rating", "WM/ParentalRating", K::kText, &SF::parental_rating),
      xtra("parental_rating_reason", "WM/ParentalRatingReason", K::kText,
           &SF::parental_rating_reason),
      ilst("composers", "\251wrt", K::kText, &SF::composers),
      xtra("conductors", "WM/Conductor", K::kText, &SF::conductors),
      xtra("period", "WM/Period", K::kText, &SF::period),
      xtra("mood", "WM/Mood", K::kText, &SF::mood),
      ilst("part_of_set", "disk", K::kDiscPair, &SF::part_of_set),
      xtra("initial_key", "WM/InitialKey", K::kText, &SF::initial_key),
      ilst("beats_per_minute", "tmpo", K::kTempo, &SF::beats_per_minute),
  }};
}();

// The stored "WM/SharedUserRating" for a star rating: 0, 1, 2, 3, 4 give 0, 1, 25, 50, 75, and
// anything from 5 up gives 99.
std::uint64_t stored_rating_from_stars(std::uint8_t stars);
// The stars for a stored rating: 0, then 1 for 1-12, 2 for 13-37, 3 for 38-62, 4 for 63-87 and 5
// from 88 up.
std::uint8_t stars_from_stored_rating(std::uint64_t stored);

// The stored "WM/Category" text of a tag list: the tags joined with ";", nothing at either end.
std::string join_tags(const std::vector<std::string>& tags);

}  // namespace korvel
