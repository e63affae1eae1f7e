#pragma once
// Readers for values of parsed JSON and their errors ("invalid type: {found}, expected
// {what}", "invalid value: integer `{n}`, expected u8", ...). The edit records and the command
// arguments are read with them, so both report alike.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"

namespace korvel {

// Reading a value from JSON either gives the value or a FormatError with one English message.
template <typename T>
using JsonRead = std::expected<T, FormatError>;

// A float as the error texts show it: the shortest digits that read back to the same value,
// plain from 1e-5 up to below 1e16 and with an exponent outside ("100.0", "1.5", "1e16",
// "1.8446744073709552e19", "1e-7").
std::string float_text(double value);

// The offending value in an error text: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe_found(const nlohmann::json& value);

// The errors, their texts built in one place.
FormatError invalid_type(const nlohmann::json& found, std::string_view what);
FormatError invalid_length(std::size_t length, std::string_view what);
FormatError missing_field(std::string_view name);
// "unknown variant `{text}`, expected `a` or `b`" (one of `a`, `b`, `c` for three and more).
FormatError unknown_variant(std::string_view text, std::span<const std::string_view> variants);

JsonRead<std::string> read_string(const nlohmann::json& value);
JsonRead<bool> read_bool(const nlohmann::json& value);
// A JSON array of strings, in its order.
JsonRead<std::vector<std::string>> read_string_list(const nlohmann::json& value);
// A JSON integer within 0 to max; `name` is the type's name in the message ("u8").
JsonRead<std::uint64_t> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                      std::string_view name);
JsonRead<std::uint8_t> read_u8(const nlohmann::json& value);
JsonRead<std::uint16_t> read_u16(const nlohmann::json& value);
// A machine-sized unsigned integer (64 bits).
JsonRead<std::uint64_t> read_usize(const nlohmann::json& value);

// A JSON array read element by element; the first bad element ends the reading.
template <typename Read>
auto read_list(const nlohmann::json& value, Read read_element) -> JsonRead<
    std::vector<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type>> {
  using Element = typename std::invoke_result_t<Read, const nlohmann::json&>::value_type;
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<Element> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto read = read_element(element);
    if (!read) return std::unexpected(std::move(read.error()));
    out.push_back(std::move(*read));
  }
  return out;
}

// An optional value: null gives nothing, anything else is read by `read`.
template <typename Read>
auto read_optional(const nlohmann::json& value, Read read) -> JsonRead<
    std::optional<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type>> {
  using Inner = typename std::invoke_result_t<Read, const nlohmann::json&>::value_type;
  if (value.is_null()) return std::optional<Inner>();
  auto inner = read(value);
  if (!inner) return std::unexpected(std::move(inner.error()));
  return std::optional<Inner>(std::move(*inner));
}

inline JsonRead<std::optional<bool>> read_optional_bool(const nlohmann::json& value) {
  return read_optional(value, read_bool);
}
inline JsonRead<std::optional<std::uint64_t>> read_optional_usize(const nlohmann::json& value) {
  return read_optional(value, read_usize);
}

}  // namespace korvel
