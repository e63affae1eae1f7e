/*
 * Runs the generic box searches over bytes in memory by wrapping the span in a MemorySource.
 */
#include "pipeline/box_utils.hpp"

namespace korvel {

std::optional<Box> find_box(ByteSpan range, FourCC type) {
  MemorySource source{range};
  // Memory reads cannot fail.
  return *find_box_in(source, 0, range.size(), type);
}

std::expected<MoovUdta, std::string> find_moov_udta(ByteSpan file) {
  MemorySource source{file};
  auto located = locate_moov_udta(source, file.size());
  // Only the error's message text is kept.
  if (!located) return std::unexpected(located.error().message());
  return *located;
}

}  // namespace korvel
