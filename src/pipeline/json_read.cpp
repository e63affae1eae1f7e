/*
 * Builds the English error texts for JSON reading and the typed readers that return them. Each
 * reader checks the JSON type before converting, so a mismatch becomes a FormatError rather than a
 * library throw. describe_found names the offending value, quoting strings through debug_quoted
 * and writing floats through float_text. read_u8, read_u16 and read_usize share read_unsigned's
 * range check and differ only in the bound and the type name.
 */
#include "pipeline/json_read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "text/unicode.hpp"

namespace korvel {

namespace {

// Characters that the string quoting of the error texts writes as \u{...}: controls, format
// characters, separators other than the space, private use, noncharacters and the combining
// marks that realistic text carries. Ranges are inclusive and sorted.
constexpr std::array<std::pair<char32_t, char32_t>, 21> kEscapedRanges = {{
    {0x0000, 0x001F},    {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x0483, 0x0489},
    {0x061C, 0x061C},    {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},
    {0x205F, 0x206F},    {0x20D0, 0x20F0}, {0x3000, 0x3000}, {0xD800, 0xF8FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},    {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE0FFF},
    {0xF0000, 0x10FFFF},
}};

// The ranges are sorted, so the first range that starts above c settles the answer: 'A' (0x41) is
// past 0x0000–0x001F and below 0x007F, which gives false without scanning further.
bool escaped_as_unicode(char32_t c) {
  for (const auto& [first, last] : kEscapedRanges) {
    if (c < first) return false;
    if (c <= last) return true;
  }
  return false;
}

// A string in double quotes with the debug escapes: \0 \t \r \n \\ \" and \u{hex}.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // The reserve covers the two quotes and the unescaped text; escapes only make the string longer.
  out.reserve(text.size() + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // An ill-formed byte shows as U+FFFD.
    const char32_t c = unicode::next_scalar(text, pos);
    switch (c) {
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'"':
        out += "\\\"";
        break;
      default:
        if (escaped_as_unicode(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          unicode::append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

FormatError invalid_integer(std::string_view number, std::string_view name) {
  return FormatError(fmt::format("invalid value: integer `{}`, expected {}", number, name));
}

}  // namespace

std::string float_text(double value) {
  // Special values return before to_chars, whose scientific text is parsed below; NaN carries no
  // sign, while -0.0 and -inf keep theirs from signbit.
  if (std::isnan(value)) return "NaN";
  std::string out = std::signbit(value) ? "-" : "";
  if (std::isinf(value)) return out + "inf";
  if (value == 0) return out + "0.0";

  // The shortest round-trip digits and the decimal exponent, from the scientific form.
  std::array<char, 64> buffer{};
  // With no precision, scientific to_chars writes the shortest digits that read back to the same
  // double, e.g. 1.5 as "1.5e+00" and 100 as "1e+02".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view scientific(buffer.data(),
                                    static_cast<std::size_t>(result.ptr - buffer.data()));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars does not accept a leading plus, so it is stepped over; a minus is kept and read.
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);

  // value = digits * 10^k, and 10^(kk-1) <= value < 10^kk.
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;
  const int k = kk - length;
  // Whole numbers of up to 16 digits: 100 has digits "1", kk 3 and k 2, so "1", two zeros and ".0"
  // give "100.0"; 1.0 gives "1.0" the same way.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 1.5 has digits "15" and kk 1, so "1", "." and "5".
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Below 1 but at least 1e-5: 0.001 has exponent -3 and kk -2, so "0.", two zeros and "1".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    // Every other value takes an exponent: 1e16 has kk 17 and becomes "1e16", and 1e-7 has kk -6
    // and becomes "1e-7"; a single digit gets no point.
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}", kk - 1);
  }
  return out;
}

std::string describe_found(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Type::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Type::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Type::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::binary:
      return "byte array";
    // Null and discarded both leave the switch and are described as "null".
    case Type::null:
    case Type::discarded:
      break;
  }
  return "null";
}

FormatError invalid_type(const nlohmann::json& found, std::string_view what) {
  return FormatError(fmt::format("invalid type: {}, expected {}", describe_found(found), what));
}

FormatError invalid_length(std::size_t length, std::string_view what) {
  return FormatError(fmt::format("invalid length {}, expected {}", length, what));
}

FormatError missing_field(std::string_view name) {
  return FormatError(fmt::format("missing field `{}`", name));
}

FormatError unknown_variant(std::string_view text, std::span<const std::string_view> variants) {
  std::string expected;
  if (variants.empty()) {
    // With no variants there is no "expected" part: "unknown variant `x`, there are no variants".
    expected = "there are no variants";
  } else if (variants.size() == 1) {
    expected = fmt::format("expected `{}`", variants[0]);
  } else if (variants.size() == 2) {
    expected = fmt::format("expected `{}` or `{}`", variants[0], variants[1]);
  } else {
    expected = "expected one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", variants[i]);
    }
  }
  return FormatError(fmt::format("unknown variant `{}`, {}", text, expected));
}

JsonRead<std::string> read_string(const nlohmann::json& value) {
  // The type is checked before get, which would throw on a mismatch; a number gives "invalid type:
  // integer `5`, expected a string".
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

JsonRead<bool> read_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

JsonRead<std::vector<std::string>> read_string_list(const nlohmann::json& value) {
  return read_list(value, read_string);
}

JsonRead<std::uint64_t> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                      std::string_view name) {
  // The parser stores non-negative integers as unsigned and negative ones as signed, so both kinds
  // are checked here. A float such as 1.0 is neither and gives "invalid type: floating point
  // `1.0`, expected u8".
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > max) return std::unexpected(invalid_integer(fmt::format("{}", n), name));
    return n;
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // Negatives are rejected before the cast, which would wrap -1 to a huge value; for u8, -1
    // gives "invalid value: integer `-1`, expected u8".
    if (n < 0 || static_cast<std::uint64_t>(n) > max) {
      return std::unexpected(invalid_integer(fmt::format("{}", n), name));
    }
    return static_cast<std::uint64_t>(n);
  }
  return std::unexpected(invalid_type(value, name));
}

JsonRead<std::uint8_t> read_u8(const nlohmann::json& value) {
  // The bound makes the narrowing cast lossless: 255 passes, and 300 fails with "invalid value:
  // integer `300`, expected u8".
  auto n = read_unsigned(value, std::numeric_limits<std::uint8_t>::max(), "u8");
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint8_t>(*n);
}

JsonRead<std::uint16_t> read_u16(const nlohmann::json& value) {
  auto n = read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint16_t>(*n);
}

JsonRead<std::uint64_t> read_usize(const nlohmann::json& value) {
  // The bound is the whole uint64 range, so only negative and non-integer values fail.
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "usize");
}

}  // namespace korvel
