#pragma once
// Turning payload bytes into the texts of the listing: previews, decoded strings, hexadecimal.

#include <cstdint>
#include <string>

#include "boxlister/box_reader.hpp"

namespace korvel::boxlister {

// The preview of a payload: its first 80 bytes as quoted text when they read as text, else as
// "hex: .." with blank-separated byte pairs; "..." follows when the payload is longer. Only
// those first bytes are read.
std::string preview_payload(const Region& payload);

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(Bytes bytes);

// UTF-16 little-endian code units (an odd last byte ignored, one trailing zero unit dropped),
// every unpaired surrogate replaced by U+FFFD, as UTF-8.
std::string utf16le_lossy(Bytes bytes);

// Two lowercase hexadecimal digits per byte, with `separator` between them.
std::string hex_text(Bytes bytes, std::string_view separator);

// The text without its trailing U+0000 characters.
std::string without_trailing_nuls(std::string text);

}  // namespace korvel::boxlister
