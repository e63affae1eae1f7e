#include "platform/file.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/no_follow.hpp"

namespace korvel::platform {

namespace {
std::int64_t modified_ms_of(const struct stat& st) {
  // Whole milliseconds since 1970, truncated; a time before 1970 gives 0.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

FileFacts facts_of(const struct stat& st) {
  return FileFacts{static_cast<std::uint64_t>(st.st_size), modified_ms_of(st), S_ISDIR(st.st_mode),
                   S_ISREG(st.st_mode)};
}

// The path the kernel holds for an open descriptor (O_PATH ones included).
std::optional<std::string> held_path(int fd) {
  char proc_entry[32];
  std::snprintf(proc_entry, sizeof proc_entry, "/proc/self/fd/%d", fd);
  char held[PATH_MAX];
  const ssize_t n = ::readlink(proc_entry, held, sizeof held);
  // A full buffer may be a cut one. What is not an absolute path is no file's path (a pipe or a
  // socket), and a removed file's path carries a note: neither names the file any more.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof held || held[0] != '/') return std::nullopt;
  std::string path(held, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) return std::nullopt;
  return path;
}
}  // namespace

OsResult<FileFacts> file_facts(const std::string& path) {
  struct stat st {};
  if (path.empty()) return std::unexpected(os_failure(ENOENT, "stat", path));
  if (has_nul(path)) return std::unexpected(os_failure(EINVAL, "stat", path));
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_failure(errno, "stat", path));
  return facts_of(st);
}

OsResult<FileFacts> file_facts(const File& file) {
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return std::unexpected(os_failure(errno, "fstat"));
  return facts_of(st);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (a.empty() || b.empty() || has_nul(a) || has_nul(b) || ::stat(a.c_str(), &sa) != 0 ||
      ::stat(b.c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_read_only_file(const std::string& path) {
  struct stat st {};
  if (path.empty() || has_nul(path) || ::stat(path.c_str(), &st) != 0) return false;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

bool can_open_read_write(const std::string& path) {
  if (path.empty() || has_nul(path)) return false;
  return UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY)).ok();
}

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty() || has_nul(path)) return std::nullopt;
  // One open resolves the whole path; realpath would look at every name on the way.
  if (UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC)); fd.ok()) {
    if (auto held = held_path(fd.get())) return held;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::optional<std::string> canonical_path(const File& file) {
  return held_path(file.fd());
}

OsResult<File> File::open_read(const std::string& path) {
  if (path.empty()) return std::unexpected(os_failure(ENOENT, "open", path));
  if (has_nul(path)) return std::unexpected(os_failure(EINVAL, "open", path));
  // O_NONBLOCK: opening a FIFO or a device must never hang a reader; regular files ignore it.
  // O_NOCTTY: nor does a terminal opened here become the program's.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::unexpected(os_failure(errno, "open", path));
  return File(fd);
}

OsResult<File> File::open_read_no_links(const std::string& path) {
  auto fd = open_no_links(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(os_failure(fd.error(), "open", path));
  return File(fd->release());
}

OsResult<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd(), &st) != 0) return std::unexpected(os_failure(errno, "fstat"));
  return static_cast<std::uint64_t>(st.st_size);
}

OsResult<std::size_t> File::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    if (offset + done > static_cast<std::uint64_t>(LLONG_MAX)) break;
    ssize_t n = ::pread(fd(), buffer.data() + done, buffer.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_failure(errno, "read"));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool read_exact(const File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  auto n = file.read_at(offset, buffer);
  return n && *n == buffer.size();
}

}  // namespace korvel::platform
