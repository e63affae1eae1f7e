// Feeds arbitrary bytes to the layout inspection as the whole content of a file and checks the
// record it answers against the rules every record keeps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mem_file.hpp"

#include "commands/inspect_layout.hpp"

namespace {

using korvel::fuzz::MemFile;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile memory("inspect_fuzzer");
  memory.replace(data, size);
  auto record = korvel::inspect_file(memory.path());
  check(record.has_value());
  check(record->file_size == size);
  check(!record->error.has_value());
  check(record->needs_normalize == !(record->moov_at_end && record->has_udta_meta_ilst));
  std::uint64_t next = 0;
  for (const auto& box : record->top_level_boxes) {
    check(box.offset == next && box.offset < size && box.size >= 8);
    check(!box.box_type.empty() && box.box_type.size() <= 4);
    for (char c : box.box_type) check(c >= 0x20 && c <= 0x7E);
    next = box.offset + box.size;  // may wrap only on the last box
  }
  (void)record->to_json().dump();
  return 0;
}
