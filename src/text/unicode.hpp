#pragma once
// The Unicode work of the program: strict UTF-8 validation and decoding, repair of ill-formed
// text, UTF-16 conversion and trimming of white space, on bytes that come from a file or the
// system. Ill-formed UTF-8 is replaced in two ways on purpose: one U+FFFD per byte where text is
// decoded character by character, one U+FFFD per ill-formed sequence where text is repaired.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvel::unicode {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::span<const std::uint8_t> bytes);
bool is_valid_utf8(std::string_view text);

// The scalar value that starts at pos, with pos moved past it; U+FFFD and one byte for an
// ill-formed sequence.
char32_t next_scalar(std::string_view text, std::size_t& pos);

// The text with every ill-formed sequence replaced by one U+FFFD (the WHATWG rule: a truncated
// but well-started sequence counts as one).
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

// Decodes UTF-16 code units, with U+FFFD in place of each unpaired surrogate.
std::string utf16_to_utf8(std::span<const char16_t> units);

// Encodes text as UTF-16 code units (surrogate pairs above U+FFFF), with U+FFFD in place of each
// ill-formed byte.
std::u16string utf8_to_utf16(std::string_view text);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end. The text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace korvel::unicode
