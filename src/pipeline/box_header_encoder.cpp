/*
 * Encodes a box header from a type and a total size, in the 32-bit or the 64-bit size form as the
 * caller asks.
 */
#include "pipeline/box_header_encoder.hpp"

#include <fmt/format.h>

#include "pipeline/be.hpp"

namespace korvel {

std::expected<std::string, FormatError> encode_box_header(FourCC type, std::uint64_t size,
                                                          SizeField field) {
  std::string header;
  if (field == SizeField::k64) {
    be::put_u32(header, 1);
    header += type.view();
    be::put_u64(header, size);
    return header;
  }
  // A size of 4294967295 still fits; 4294967296 (kMaxBox32) or more is refused rather than
  // truncated.
  if (size >= kMaxBox32) {
    return std::unexpected(FormatError(
        fmt::format("a {} box of {} bytes does not fit a 32-bit size field", type.view(), size)));
  }
  be::put_u32(header, static_cast<std::uint32_t>(size));
  header += type.view();
  return header;
}

}  // namespace korvel
