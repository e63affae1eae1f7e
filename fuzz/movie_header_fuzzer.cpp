// Feeds arbitrary bytes to the movie-header reader as the whole content of a file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pipeline/movie_header.hpp"
#include "platform/file.hpp"

namespace {

// One anonymous in-memory file, rewritten for every input.
class MemFile {
 public:
  MemFile() : fd_(::memfd_create("movie_header_fuzzer", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
  }
  ~MemFile() { ::close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  void replace(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile memory;
  memory.replace(data, size);
  auto file = korvel::platform::File::open_read(memory.path());
  if (!file) std::abort();
  auto facts = korvel::read_movie_header(*file, size);
  if (facts && facts->width && (*facts->width > 0xFFFF || !facts->height)) std::abort();
  return 0;
}
