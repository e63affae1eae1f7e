// Reads tags from arbitrary bytes, in memory and through a file: both readers must never crash
// and must always agree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"

namespace {

// One in-memory file for the whole run, rewritten for every input.
struct MemoryFile {
  int fd = -1;
  std::optional<korvel::platform::File> file;

  MemoryFile() {
    fd = ::memfd_create("read_tags_fuzzer", MFD_CLOEXEC);
    if (fd < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    auto opened = korvel::platform::File::open_read("/proc/self/fd/" + std::to_string(fd));
    if (!opened) {
      std::fprintf(stderr, "cannot open the memory file: errno %d\n", opened.error());
      std::abort();
    }
    file.emplace(std::move(*opened));
  }

  void fill(const std::uint8_t* data, std::size_t size) const {
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const MemoryFile memory;

  const korvel::StandardFields in_memory = korvel::read_current_tags(korvel::ByteSpan(data, size));

  memory.fill(data, size);
  const auto from_file = korvel::read_tags_from_file(*memory.file, size);
  if (!from_file) {
    std::fprintf(stderr, "read_tags_from_file failed: %s\n", from_file.error().message().c_str());
    std::abort();
  }
  if (*from_file != in_memory) {
    std::fprintf(stderr, "read_tags_from_file and read_current_tags disagree\n");
    std::abort();
  }
  return 0;
}
