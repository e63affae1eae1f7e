#include "text/name_limit.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace korvel {

namespace {

constexpr std::size_t kKeptNameBytes = 150;

// FNV-1a, 32 bits: stable across runs and builds, which is all the short form asks of it.
std::uint32_t name_hash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

bool is_continuation_byte(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string short_name_form(std::string_view name) {
  std::size_t kept = std::min(name.size(), kKeptNameBytes);
  // Never cut a character in two: step back to the start of the one the cut falls into.
  while (kept > 0 && kept < name.size() && is_continuation_byte(name[kept])) --kept;
  return fmt::format("{}~{:08x}", name.substr(0, kept), name_hash(name));
}

std::string name_with_fitting_tail(std::string_view name, std::string_view tail,
                                   std::size_t reserve) {
  if (name.size() + tail.size() + reserve <= kMaxNameBytes) {
    return std::string(name) + std::string(tail);
  }
  return short_name_form(name) + std::string(tail);
}

}  // namespace korvel
