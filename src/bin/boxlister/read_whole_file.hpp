#pragma once
// Reads a file whole into memory.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace korvel::boxlister {

// The file's bytes, or the errno value of the failure.
std::expected<std::vector<std::uint8_t>, int> read_whole_file(const std::string& path);

// "<system message> (os error N)" for an errno value.
std::string system_error_text(int code);

}  // namespace korvel::boxlister
