/*
 * Checks at compile time that the field table follows the field names and value kinds, and
 * converts star ratings and tag lists to and from their stored forms.
 */
#include "pipeline/tag_table.hpp"

namespace korvel {

namespace {
constexpr bool table_is_consistent() {
  for (std::size_t i = 0; i < kFieldTable.size(); ++i) {
    const FieldBinding& b = kFieldTable[i];
    if (b.field != kFieldNames[i]) return false;
    // The variant's alternatives are in ValueKind order, so the held index must equal the kind.
    if (b.member.index() != static_cast<std::size_t>(b.kind)) return false;
    if (b.box == TagBox::kIlst && b.key.size() != 4) return false;
  }
  return true;
}
static_assert(table_is_consistent(), "the field table follows StandardFields");
}  // namespace

std::uint64_t stored_rating_from_stars(std::uint8_t stars) {
  constexpr std::array<std::uint64_t, 5> kStored = {0, 1, 25, 50, 75};
  return stars < kStored.size() ? kStored[stars] : 99;
}

std::uint8_t stars_from_stored_rating(std::uint64_t stored) {
  if (stored == 0) return 0;
  // Each band is centred on a stored value, so 25 reads back as 2 stars and 99 as 5.
  if (stored <= 12) return 1;
  if (stored <= 37) return 2;
  if (stored <= 62) return 3;
  if (stored <= 87) return 4;
  return 5;
}

std::string join_tags(const std::vector<std::string>& tags) {
  std::string joined;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) joined += ';';
    joined += tags[i];
  }
  return joined;
}

}  // namespace korvel
