#pragma once
// Files as the engine sees them: an owned descriptor with positioned reads, and the facts
// (size, last-write time, kind) of a path. Failures carry the system's error
// (platform/os_error.hpp); a path holding a NUL byte fails as an invalid argument.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/descriptor.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // milliseconds since 1970, truncated; 0 before 1970
  bool is_directory = false;
  bool is_regular = false;
};

// Facts of a path, links followed.
OsResult<FileFacts> file_facts(const std::string& path);

// True when both paths name one file (links followed): two names of the same bytes. False when
// either cannot be had.
bool same_file(const std::string& a, const std::string& b);

// True when the user may not change the file at path (links followed): it carries no write
// permission at all, the read-only file that is refused to every user, root included, or the
// system refuses this user writing it. A path whose facts cannot be had is not called read-only;
// neither is a file on a read-only disk, whose writes fail with their own error.
bool is_read_only_file(const std::string& path);

// True when the file at path opens for reading and writing (a device node, for one); nothing is
// read or written, and a terminal does not become the program's.
bool can_open_read_write(const std::string& path);

// The canonical form of an existing path (every link and relative part resolved): the path the
// system holds for the file once it is open, or, where it cannot tell, the path resolved one
// name at a time.
std::optional<std::string> canonical_path(const std::string& path);

class File {
 public:
  static OsResult<File> open_read(const std::string& path);
  // The same without following a link, in the path's folders or as its last name (ELOOP): the
  // file an update rewrites is read where it was found, never through a link put there since.
  static OsResult<File> open_read_no_links(const std::string& path);

  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;

  int fd() const { return fd_.get(); }
  OsResult<std::uint64_t> size() const;
  // Reads exactly buffer.size() bytes at offset unless the file ends first; returns the count.
  OsResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

 private:
  explicit File(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

// Facts of an open file: those of the file the descriptor holds, whatever its path names now.
OsResult<FileFacts> file_facts(const File& file);

// The canonical path of the file an open descriptor holds, as the system reports it: every link
// and relative part resolved when it was opened. Nothing when the system cannot tell (no /proc,
// a path too long, a file removed since).
std::optional<std::string> canonical_path(const File& file);

// Reads exactly buffer.size() bytes at offset; false on a failed or short read.
bool read_exact(const File& file, std::uint64_t offset, std::span<std::uint8_t> buffer);

}  // namespace korvel::platform
