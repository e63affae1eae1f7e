#pragma once
// Base64 text (the standard alphabet, padded) read back into its bytes.

#include <expected>
#include <string>
#include <string_view>

#include "error.hpp"

namespace korvel::shell {

// The bytes the text encodes. The characters in `skipped` may stand anywhere in it and are
// passed over (line breaks, where a tool wraps long text); any other character outside the
// alphabet, or text that does not end where its encoding does, is a FormatError.
std::expected<std::string, FormatError> unbase64(std::string_view text,
                                                 std::string_view skipped = {});

}  // namespace korvel::shell
