#pragma once
// The header of a box written anew with its size: the 32-bit form (size, type) or the 64-bit
// form (a size field of 1, the type, then the size). moov and udta, whose sizes change with every
// edit, and the boxes the relayout gives a real size get their headers here.

#include <cstdint>
#include <expected>
#include <string>

#include "error.hpp"
#include "pipeline/box_utils.hpp"

namespace korvel {

enum class SizeField {
  k32,  // the size in the 32-bit field; a size of 4 GiB or more does not fit
  k64,  // the field holds 1 and the size follows the type
};

// The header of a `type` box of `size` bytes, header included. A FormatError when the 32-bit
// field is asked for and cannot hold the size.
std::expected<std::string, FormatError> encode_box_header(FourCC type, std::uint64_t size,
                                                          SizeField field);

}  // namespace korvel
