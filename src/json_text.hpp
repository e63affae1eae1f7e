#pragma once
// Parsing JSON text that comes from outside the program (the webview's calls, the test driver).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvel {

// Deepest nesting of arrays and objects that parse_json_text accepts; the top level is 1.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The parsed value, or a message for text that is not JSON or nests deeper than kMaxJsonDepth.
// Never throws. The text "-0" reads as the floating-point value -0.0, as it does for the
// readers of the command arguments, so its sign is kept.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

}  // namespace korvel
