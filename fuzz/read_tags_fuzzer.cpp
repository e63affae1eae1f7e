// Reads tags from arbitrary bytes, in memory and through a file: both readers must never crash
// and must always agree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "mem_file.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static korvel::fuzz::MemFile memory("read_tags_fuzzer");
  // Opened once and kept for every input: replace truncates and rewrites the same memfd in place,
  // so this open file reads each new content without being reopened.
  static const std::optional<korvel::platform::File> file = [] {
    auto opened = korvel::platform::File::open_read(memory.path());
    if (!opened) {
      std::fprintf(stderr, "cannot open the memory file: %s\n", opened.error().text().c_str());
      std::abort();
    }
    return std::optional<korvel::platform::File>(std::move(*opened));
  }();

  const korvel::StandardFields in_memory = korvel::read_current_tags(korvel::ByteSpan(data, size));

  memory.replace(data, size);
  // The input's size is passed as the file's length, since the file itself is never reopened or
  // measured here.
  const auto from_file = korvel::read_tags_from_file(*file, size);
  if (!from_file) {
    std::fprintf(stderr, "read_tags_from_file failed: %s\n", from_file.error().text().c_str());
    std::abort();
  }
  // Any difference between the two readers' fields aborts, so the crashing input shows where they
  // part.
  if (*from_file != in_memory) {
    std::fprintf(stderr, "read_tags_from_file and read_current_tags disagree\n");
    std::abort();
  }
  return 0;
}
