#pragma once
// The genre names of the ID3v1 list with its Winamp extensions, which the numeric "gnre" item
// indexes from 1.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel {

// The genre a "gnre" value stands for: value n names entry n - 1 of the list; 0 and values past
// the list name none.
std::optional<std::string_view> id3_genre_name(std::uint16_t stored);

}  // namespace korvel
