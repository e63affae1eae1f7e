#pragma once
// The read command: file facts, movie-header facts and the 25 tag fields of each path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.hpp"
#include "paths.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

struct ReadRecord {
  std::string path;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::int64_t modified_ms = 0;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  StandardFields fields;
  std::optional<std::string> error;

  // The record for a file whose facts could not be had at all.
  static ReadRecord error_only(const std::string& path, const AppError& error);
  // Keys in order, the 25 fields at the top level, absent values as null.
  nlohmann::ordered_json to_json() const;
};

// Reads one file; fails only when the file's facts cannot be had.
Result<ReadRecord> read_one_file(const std::string& path);

// Lists every path in `roots` and answers one record per path, in order, repeats included.
nlohmann::ordered_json korvel_read_metadata(const std::vector<std::string>& paths,
                                            TrustedRoots& roots);

// Lists every path in `roots`.
void korvel_trust_paths(const std::vector<std::string>& paths, TrustedRoots& roots);

}  // namespace korvel
