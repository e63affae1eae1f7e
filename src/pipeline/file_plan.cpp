/*
 * add keeps new_size in step with the pieces: an old range adds its length and new bytes add their
 * string size, so a whole-file plan's new_size equals the old size.
 */
#include "pipeline/file_plan.hpp"

namespace korvel {

namespace {

std::uint64_t size_of(const FilePiece& piece) {
  if (const auto* range = std::get_if<OldRange>(&piece)) return range->length;
  return std::get<std::string>(piece).size();
}

}  // namespace

void FilePlan::add(FilePiece piece) {
  new_size += size_of(piece);
  pieces.push_back(std::move(piece));
}

FilePlan whole_file_plan(std::uint64_t size) {
  FilePlan plan;
  plan.add(OldRange{0, size});
  return plan;
}

}  // namespace korvel
