#include "pipeline/box_utils.hpp"

namespace korvel {

Box box_size_at(ByteSpan buffer, std::uint64_t offset) {
  Box box;
  box.offset = offset;
  if (offset > buffer.size() || buffer.size() - offset < 4) return box;
  box.size = be::u32(buffer.data() + offset);
  if (box.size != 1) return box;
  box.header_size = 16;
  box.size = buffer.size() - offset < 16 ? 0 : be::u64(buffer.data() + offset + 8);
  return box;
}

std::optional<Box> find_box(ByteSpan range, FourCC type) {
  MemorySource source{range};
  // Memory reads cannot fail.
  return *find_box_in(source, 0, range.size(), type);
}

std::expected<MoovUdta, FormatError> find_moov_udta(ByteSpan file) {
  MemorySource source{file};
  // Memory reads cannot fail: every failure is the layout's.
  auto located = locate_moov_udta(source, file.size());
  if (!located) return std::unexpected(FormatError(located.error().text()));
  return *located;
}

}  // namespace korvel
