#pragma once
// The plan of a new file that stands in for an old one: ranges of the old file and new bytes, in
// order. Writers build one; replace_file (file_replace.hpp) carries it out.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvel {

// A range of the old file, copied as it is (by the kernel where it can, never through memory of
// its size).
struct OldRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const OldRange&) const = default;
};
using FilePiece = std::variant<OldRange, std::string>;

struct FilePlan {
  std::vector<FilePiece> pieces;  // the new file, in order
  std::uint64_t new_size = 0;     // the pieces' sizes added up

  void add(FilePiece piece);
};

// The plan of a new file that holds the old file's size bytes as they are.
FilePlan whole_file_plan(std::uint64_t size);

}  // namespace korvel
