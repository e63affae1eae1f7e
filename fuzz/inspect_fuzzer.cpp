// Feeds arbitrary bytes to the layout inspection as the whole content of a file and checks the
// record it answers against the rules every record keeps.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commands/inspect_layout.hpp"

namespace {

// One anonymous in-memory file, rewritten for every input.
class MemFile {
 public:
  MemFile() : fd_(::memfd_create("inspect_fuzzer", MFD_CLOEXEC)) {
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

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemFile memory;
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
