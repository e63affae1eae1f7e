#include "pipeline/box_utils.hpp"

namespace korvel {

std::optional<BoxHeader> parse_box_header(ByteSpan head, std::uint64_t remaining, SizeRule rule) {
  if (remaining < 8 || head.size() < 8) return std::nullopt;
  BoxHeader header;
  header.size = be::u32(head.data());
  header.type = FourCC::at(head.data() + 4);
  if (rule == SizeRule::kCompact) return header;
  if (header.size == 0) {
    header.size = remaining;
  } else if (header.size == 1) {
    if (remaining < 16 || head.size() < 16) return std::nullopt;
    header.size = be::u64(head.data() + 8);
    header.header_size = 16;
  }
  return header;
}

std::optional<BoxHeader> box_header_at(ByteSpan range, std::uint64_t pos, SizeRule rule) {
  if (pos > range.size()) return std::nullopt;
  return parse_box_header(range.subspan(pos), range.size() - pos, rule);
}

BoxSize box_size_at(ByteSpan buffer, std::uint64_t offset) {
  if (offset > buffer.size() || buffer.size() - offset < 4) return {0, false};
  const std::uint32_t field = be::u32(buffer.data() + offset);
  if (field != 1) return {field, false};
  if (buffer.size() - offset < 16) return {0, true};
  return {be::u64(buffer.data() + offset + 8), true};
}

std::optional<FoundBox> find_box(ByteSpan range, FourCC type) {
  // Memory reads cannot fail.
  return *find_box_in(MemorySource{range}, 0, range.size(), type);
}

std::expected<MoovUdta, std::string> find_moov_udta(ByteSpan file) {
  auto located = locate_moov_udta(MemorySource{file}, file.size());
  if (!located) return std::unexpected(std::move(located.error().text));
  return *located;
}

}  // namespace korvel
