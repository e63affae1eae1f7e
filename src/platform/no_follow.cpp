#include "platform/no_follow.hpp"

#include "platform/os_error.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "text/path_parts.hpp"

namespace korvel::platform {

namespace {

// False once the kernel (or a sandbox) has refused openat2.
std::atomic<bool> openat2_offered{true};

// The folder through openat2, or nothing when the kernel does not offer it.
std::expected<UniqueFd, int> open_folder_in_one_call(const std::string& folder, int flags) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_DIRECTORY | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, folder.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  return std::unexpected(errno);
}

// The folder walked one name at a time from the root or the working folder, each step opened
// with O_NOFOLLOW and looked at before the next.
std::expected<UniqueFd, int> open_folder_step_by_step(const std::string& folder, int flags) {
  UniqueFd at(::open(folder.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.ok()) return std::unexpected(errno);
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    const std::string name = folder.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return std::unexpected(errno);
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return std::unexpected(errno);
    if (S_ISLNK(st.st_mode)) return std::unexpected(ELOOP);
    if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
    at = std::move(next);
  }
  if ((flags & O_PATH) != 0) return at;
  UniqueFd opened(::openat(at.get(), ".", flags | O_DIRECTORY | O_CLOEXEC));
  if (!opened.ok()) return std::unexpected(errno);
  return opened;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  return FileKind::Other;
}

}  // namespace

bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

std::expected<UniqueFd, int> open_folder(const std::string& folder, int flags) {
  const std::string where = folder.empty() ? "." : folder;
  if (has_nul(where)) return std::unexpected(EINVAL);
  if (openat2_offered.load(std::memory_order_relaxed)) {
    auto opened = open_folder_in_one_call(where, flags);
    if (opened || (opened.error() != ENOSYS && opened.error() != EPERM)) return opened;
    openat2_offered.store(false, std::memory_order_relaxed);
  }
  return open_folder_step_by_step(where, flags);
}

std::expected<FolderEntry, int> open_folder_of(const std::string& path) {
  if (path.empty()) return std::unexpected(ENOENT);
  if (has_nul(path)) return std::unexpected(EINVAL);
  auto name = path_name(path);
  auto folder = path_folder(path);
  if (!name || !folder) return std::unexpected(EISDIR);
  auto opened = open_folder(*folder, O_PATH);
  if (!opened) return std::unexpected(opened.error());
  return FolderEntry{std::move(*opened), std::move(*name)};
}

std::expected<UniqueFd, int> open_no_links(const std::string& path, int flags, mode_t mode) {
  auto entry = open_folder_of(path);
  if (!entry) return std::unexpected(entry.error());
  UniqueFd fd(
      ::openat(entry->folder.get(), entry->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok()) return std::unexpected(errno);
  return fd;
}

static std::expected<FileAtPath, int> file_without_links_errno(const std::string& path) {
  // O_PATH opens a socket or a FIFO without touching it; with O_NOFOLLOW it would open a link
  // itself, which is looked at below.
  auto fd = open_no_links(path, O_PATH);
  if (!fd) return std::unexpected(fd.error());
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return std::unexpected(errno);
  if (S_ISLNK(st.st_mode)) return std::unexpected(ELOOP);
  // Without /proc the path it was opened by stands for it: no link in it was followed.
  char held[PATH_MAX + 1];
  const std::string proc_entry = "/proc/self/fd/" + std::to_string(fd->get());
  const ssize_t n = ::readlink(proc_entry.c_str(), held, PATH_MAX);
  if (n < 0) return FileAtPath{kind_of(st.st_mode), path};
  return FileAtPath{kind_of(st.st_mode), std::string(held, static_cast<std::size_t>(n))};
}

OsResult<FileAtPath> file_without_links(const std::string& path) {
  return as_os_result(file_without_links_errno(path), "open", path);
}

bool is_owner_executable(const std::string& path) {
  // O_PATH with O_NOFOLLOW opens a link itself, which fstat then tells as one.
  auto fd = open_no_links(path, O_PATH);
  if (!fd) return false;
  struct stat st {};
  return ::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

}  // namespace korvel::platform
