/*
 * Turns payload bytes into listing text. A single UTF-8 step decoder, utf8_step, drives both the
 * validity check behind previews and the lossy decoder, so the two agree on what counts as valid.
 * append_utf8 encodes the code points that the lossy decoders produce. preview_payload looks at no
 * more than the first kPreviewBytes bytes, while the decoders and hex_text take whole spans.
 */
#include "boxlister/text.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace korvel::boxlister {

namespace {

constexpr std::size_t kPreviewBytes = 80;
constexpr char32_t kReplacement = 0xFFFD;

// One step of UTF-8 decoding at `i`: the length of a valid sequence, or for an invalid one
// the length of its maximal valid beginning (at least 1), which a single U+FFFD replaces.
struct Utf8Step {
  std::size_t len;
  bool valid;
  char32_t code_point;
};

// The lead byte fixes how many continuation bytes follow, and only the first of them gets a
// narrower range. For example, C3 41 stops at k=1, so only C3 becomes U+FFFD and 41 is decoded
// next. F0 90 80 at the end of the data gets past two checks, then returns {3, false}, which is
// one replacement for three bytes.
Utf8Step utf8_step(Bytes s, std::size_t i) {
  const std::uint8_t b0 = s[i];
  if (b0 < 0x80) return {1, true, b0};
  std::size_t continuation = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  char32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    continuation = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    continuation = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    continuation = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // 80..BF, C0, C1 and F5..FF are never lead bytes.
    return {1, false, 0};
  }
  for (std::size_t k = 1; k <= continuation; ++k) {
    if (i + k >= s.size()) return {k, false, 0};
    const std::uint8_t b = s[i + k];
    const std::uint8_t min = k == 1 ? lo : 0x80;
    const std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {k, false, 0};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {continuation + 1, true, cp};
}

bool is_valid_utf8(Bytes s) {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Step step = utf8_step(s, i);
    if (!step.valid) return false;
    i += step.len;
  }
  return true;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes at 0x80 and above pass here and are judged by is_valid_utf8. Any other control byte, such
// as 0x1B, sends the preview to hex.
bool is_text_byte(std::uint8_t b) {
  return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E) || b >= 0x80;
}

}  // namespace

std::string preview_payload(const Region& payload) {
  const std::vector<std::uint8_t> first = payload.bytes(0, kPreviewBytes);
  const Bytes head(first);
  // The cut is judged by the payload's full size, not by how many bytes were read.
  const bool cut = payload.size() > kPreviewBytes;
  std::string out;
  if (std::all_of(head.begin(), head.end(), is_text_byte) && is_valid_utf8(head)) {
    // Trailing NULs are dropped from the quoted text only, so "abc\0\0" shows as "abc", while hex
    // keeps them. Only LF is escaped, and tab and CR go out raw.
    std::size_t len = head.size();
    while (len > 0 && head[len - 1] == 0) --len;
    out += '"';
    for (std::size_t i = 0; i < len; ++i) {
      if (head[i] == '\n') {
        out += "\\n";
      } else {
        out += static_cast<char>(head[i]);
      }
    }
    out += '"';
  } else {
    out = "hex: " + hex_text(head, " ");
  }
  if (cut) out += "...";
  return out;
}

std::string utf8_lossy(Bytes bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, i);
    if (step.valid) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), step.len);
    } else {
      append_utf8(out, kReplacement);
    }
    i += step.len;
  }
  return out;
}

std::string utf16le_lossy(Bytes bytes) {
  std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) -> char16_t {
    return static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
  };
  // Only one trailing zero unit is dropped: 41 00 00 00 gives "A", but 41 00 00 00 00 00 gives "A"
  // and U+0000.
  if (units > 0 && unit(units - 1) == 0) --units;
  std::string out;
  out.reserve(units);
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high unit counts only when a low unit follows. For example, D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = U+1F600, and the low unit is skipped.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string hex_text(Bytes bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * (2 + separator.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += separator;
    // The high nibble comes first, so 0x0A prints as "0a".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string without_trailing_nuls(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace korvel::boxlister
