#pragma once
// JSON text: parsing the text that comes from outside the program (the webview's calls, the test
// driver), and the compact text of the values that go back.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvel {

// Deepest nesting of arrays and objects that parse_json_text accepts; the top level is 1.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The parsed value, or the error for text that is not JSON or nests deeper than kMaxJsonDepth.
// Never throws. The text "-0" reads as the floating-point value -0.0, as it does for the
// readers of the command arguments, so its sign is kept.
std::expected<nlohmann::json, FormatError> parse_json_text(std::string_view text);

// The value as compact JSON text. Text that is not valid UTF-8 is written with U+FFFD in place
// of each ill-formed sequence rather than failing.
std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

// The compact JSON text of a text value.
std::string json_string(std::string_view text);

}  // namespace korvel
