#pragma once
// The 25 standard tag fields, the edit records the front end sends, and their JSON forms.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/json_read.hpp"

namespace korvel {

// Reading a record from JSON (deserialize) either gives the record or one English message
// ("missing field `path`", "invalid type: null, expected struct StandardFields", ...). Objects
// are read key by key in ascending byte order, unknown keys skipped; arrays are read as the
// fields in order (the positional form).

struct DiscPair {
  std::uint16_t disc = 0;
  std::uint16_t total = 0;

  static JsonRead<DiscPair> deserialize(const nlohmann::json& value);
  bool operator==(const DiscPair&) const = default;
};

// The JSON keys of the 25 fields, in field order (the positional order and the written order).
// clang-format off
inline constexpr std::array<std::string_view, 25> kFieldNames = {
    "title", "subtitle", "rating",
    "tags", "comments", "contributing_artists",
    "year", "genre", "directors",
    "producers", "writers", "publisher",
    "content_provider", "encoded_by", "author_url",
    "promotion_url", "parental_rating", "parental_rating_reason",
    "composers", "conductors", "period",
    "mood", "part_of_set", "initial_key",
    "beats_per_minute",
};
// clang-format on

struct StandardFields {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::uint8_t> rating;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> comments;
  std::optional<std::string> contributing_artists;
  std::optional<std::string> year;
  std::optional<std::string> genre;
  std::optional<std::string> directors;
  std::optional<std::string> producers;
  std::optional<std::string> writers;
  std::optional<std::string> publisher;
  std::optional<std::string> content_provider;
  std::optional<std::string> encoded_by;
  std::optional<std::string> author_url;
  std::optional<std::string> promotion_url;
  std::optional<std::string> parental_rating;
  std::optional<std::string> parental_rating_reason;
  std::optional<std::string> composers;
  std::optional<std::string> conductors;
  std::optional<std::string> period;
  std::optional<std::string> mood;
  std::optional<DiscPair> part_of_set;
  std::optional<std::string> initial_key;
  std::optional<std::uint16_t> beats_per_minute;

  // Field number of a JSON key, or nothing for a key that names no field.
  static std::optional<std::size_t> field_index(std::string_view key);
  static JsonRead<StandardFields> deserialize(const nlohmann::json& value);

  // The 25 keys in field order, absent fields as null.
  nlohmann::ordered_json to_json() const;

  bool operator==(const StandardFields&) const = default;
};

struct OutputMode {
  enum class Kind { Overwrite, Copy };
  Kind kind = Kind::Overwrite;
  std::string suffix;  // Copy only; kept as it came (empty stands for "-edited" when writing)

  static OutputMode overwrite() { return {}; }
  static OutputMode copy(std::string suffix) { return {Kind::Copy, std::move(suffix)}; }
  static JsonRead<OutputMode> deserialize(const nlohmann::json& value);
  bool operator==(const OutputMode&) const = default;
};

struct MetadataEdit {
  std::string path;
  StandardFields set;
  std::vector<std::string> clear;
  OutputMode output;
  std::optional<std::string> rename_to;

  static std::optional<std::size_t> field_index(std::string_view key);
  static JsonRead<MetadataEdit> deserialize(const nlohmann::json& value);

  // The written form: every member, in order, as an ordered JSON object.
  nlohmann::ordered_json to_json() const;
  bool operator==(const MetadataEdit&) const = default;
};

// Pretty JSON with a two-space indent and no newline at the end (the sidecar's form).
std::string to_pretty_json(const nlohmann::ordered_json& value);

}  // namespace korvel
