/*
 * Validates, decodes, repairs and converts UTF-8 text. decode_utf8 is the single strict decoder:
 * is_valid_utf8, next_scalar, lossy_utf8 and trim_white_space all step through text with it. It
 * decodes first and checks the range afterwards, which rejects overlong forms, surrogates and
 * values above U+10FFFF. lossy_utf8 asks invalid_run_length how many bytes one U+FFFD covers, and
 * the UTF-16 conversions are built on next_scalar and append_utf8.
 */
#include "text/unicode.hpp"

#include <optional>

namespace korvel::unicode {

namespace {

struct Decoded {
  char32_t c;
  std::size_t length;
};

// The scalar value at the start of bytes, or nothing when the sequence there is ill-formed.
std::optional<Decoded> decode_utf8(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t b0 = bytes[0];
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The masks only choose the length. 0xC0 and 0xC1 pass them and are refused below as overlong
  // (0xC0 0xAF decodes to 0x2F, under min). 0xF5 to 0xF7 also pass and are refused as above
  // U+10FFFF.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (bytes[i] & 0x3F);
  }
  // Example: ED A0 80 decodes to 0xD800, a surrogate, and is refused here.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Decoded{c, length};
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// How many bytes from s[i], where no valid sequence starts, one U+FFFD replaces: the lead byte
// and the continuation bytes that could still have completed its sequence.
std::size_t invalid_run_length(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  std::size_t want = (b0 >= 0xC2 && b0 <= 0xDF)   ? 2
                     : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                     : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                                  : 1;
  std::size_t n = 1;
  // Stops at the first byte that could not continue the sequence, or at the end of the text.
  // Example: E2 82 41 gives 2, so E2 82 become one U+FFFD and 41 stays "A". ED A0 gives 1, because
  // after ED the second byte must be at most 0x9F; A0 then gets a U+FFFD of its own.
  while (n < want && i + n < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i + n]);
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (n == 1) {
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    if (b < lo || b > hi) break;
    ++n;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto d = decode_utf8(bytes);
    if (!d) return false;
    bytes = bytes.subspan(d->length);
  }
  return true;
}

bool is_valid_utf8(std::string_view text) {
  return is_valid_utf8(as_bytes(text));
}

char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const auto d = decode_utf8(as_bytes(text.substr(pos)));
  // Callers keep pos below text.size(), as utf8_to_utf16 does; a failed decode moves pos on by one
  // byte only.
  pos += d ? d->length : 1;
  return d ? d->c : 0xFFFD;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (const auto d = decode_utf8(as_bytes(bytes.substr(i)))) {
      out.append(bytes.substr(i, d->length));
      i += d->length;
    } else {
      out.append("\xEF\xBF\xBD");
      i += invalid_run_length(bytes, i);
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  auto put = [&out](unsigned v) { out.push_back(static_cast<char>(v)); };
  // c must be a scalar value at most 0x10FFFF. Example: U+00E9 gives 0xC0 | (0xE9 >> 6) = C3, then
  // 0x80 | 0x29 = A9.
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::span<const char16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_scalar(text, pos);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // Example: U+1F600 less 0x10000 is 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 =
      // DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto d = decode_utf8(as_bytes(text));
    if (!d || !is_white_space(d->c)) break;
    text.remove_prefix(d->length);
  }
  while (!text.empty()) {
    // The last character starts at the last byte that is not a continuation byte.
    std::size_t start = text.size() - 1;
    // A sequence is at most four bytes long, so the search backs up over three continuation bytes
    // at most.
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    auto d = decode_utf8(as_bytes(text.substr(start)));
    // The sequence found must end exactly at the end of the text. A stray continuation byte or a
    // truncated sequence there stops the trimming.
    if (!d || d->length != text.size() - start || !is_white_space(d->c)) break;
    text.remove_suffix(d->length);
  }
  return text;
}

}  // namespace korvel::unicode
