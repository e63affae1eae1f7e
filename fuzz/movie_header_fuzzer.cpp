// Feeds arbitrary bytes to the movie-header reader as the whole content of a file, read
// directly and through the read command's read-ahead source after its tag walk: both must
// give the same facts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mem_file.hpp"

#include "pipeline/buffered_reader.hpp"
#include "pipeline/movie_header.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"

namespace {

using korvel::fuzz::MemFile;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile memory("movie_header_fuzzer");
  memory.replace(data, size);
  auto file = korvel::platform::File::open_read(memory.path());
  if (!file) std::abort();
  auto facts = korvel::read_movie_header(*file, size);
  if (facts && facts->width && (*facts->width > 0xFFFF || !facts->height)) std::abort();

  const korvel::ReadAheadFile source(*file, size);
  (void)korvel::read_tags_from_file(source);
  korvel::BufferedReader in(source);
  if (korvel::read_movie_header(in) != facts) std::abort();
  return 0;
}
