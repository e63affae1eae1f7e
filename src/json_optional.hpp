#pragma once
// An optional value in a JSON record: the value when present, null when absent.

#include <optional>

#include <nlohmann/json.hpp>

namespace korvel {

template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace korvel
