/*
 * File-system changes made through descriptors: copies, renames, links, removals, listings,
 * whole-file writes and syncs. Every path is reached through a folder opened without links and a
 * name in it (open_folder_of, open_no_links), so no change goes through a link. Each
 * errno-returning helper first asks the process-wide fault hook. A non-zero answer fails that step
 * with that code, so tests can make any step fail. The public functions only wrap those helpers
 * with as_os_result, naming the operation and the path or "from -> to" pair.
 */
#include "platform/file_ops.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor.hpp"
#include "platform/no_follow.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

namespace {

// 1 MiB, allocated once per copy and only when the kernel copy is not offered.
constexpr std::size_t kChunk = std::size_t{1} << 20;  // the read/write fallback's buffer

// The hook and its flag are written together under hook_mutex by set_fault_hook. hook_set lets
// each step skip the lock while no hook is installed.
std::mutex hook_mutex;
std::shared_ptr<const FaultHook> hook;
std::atomic<bool> hook_set{false};

// Answers 0 to go on, or the errno the step is to fail with.
int injected(FileStep step, std::string_view path) {
  if (!hook_set.load(std::memory_order_acquire)) return 0;
  std::shared_ptr<const FaultHook> current;
  {
    std::lock_guard lock(hook_mutex);
    // A copy of the shared pointer is taken under the lock and called outside it, so a hook
    // replaced meanwhile stays alive for this call.
    current = hook;
  }
  return current ? (*current)(step, path) : 0;
}

// An empty folder name stands for the current folder, both when opening it and in error text.
std::string folder_or_dot(const std::string& folder) {
  return folder.empty() ? "." : folder;
}

// Copies from the current position of `in` to its end, at the current position of `out`.
std::expected<void, int> copy_bytes(int in, int out) {
  bool kernel_copy = true;
  while (kernel_copy) {
    // Null offsets make copy_file_range use and advance both descriptors' positions. The 1 GiB cap
    // is per call, and the loop repeats until a call copies 0 bytes at the end of `in`.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Not offered between these two files: both positions stand after what was copied, so the
    // plain loop carries on from there.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == EBADF) {
      // These codes mean the kernel copy cannot serve this pair of files. Any other code is a real
      // failure and is returned as is.
      kernel_copy = false;
    } else {
      return std::unexpected(errno);
    }
  }
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (true) {
    ssize_t n = ::read(in, buffer.get(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) return {};
    // write_all carries on through short writes, so each chunk read lands whole before the next
    // read.
    if (auto written = write_all(out, buffer.get(), static_cast<std::size_t>(n)); !written) {
      return written;
    }
  }
}

std::expected<void, int> sync_fd(int fd, const std::string& path) {
  if (int code = injected(FileStep::Sync, path)) return std::unexpected(code);
  if (::fsync(fd) != 0) return std::unexpected(errno);
  return {};
}

// Copies `from` into `to`, opened with the given flags, then flushes and closes it. A copy
// that fails once `to` is open removes it when `remove_partial` says so. Neither side is
// reached through a link.
std::expected<void, int> copy_into(const std::string& from, const std::string& to, int flags,
                                   bool remove_partial) {
  // O_NONBLOCK: a FIFO put in the file's place must not hold the update; files ignore it.
  auto in = open_no_links(from, O_RDONLY | O_NONBLOCK);
  if (!in) return std::unexpected(in.error());
  struct stat st {};
  // fstat on the opened descriptor checks the file actually opened, not what the path names
  // afterwards.
  if (::fstat(in->get(), &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  // Permission bits, setuid, setgid and sticky included. open gets only the 0777 part, and fchmod
  // then sets all of them, unaffected by the umask.
  const mode_t mode = st.st_mode & 07777;

  // A Create fault fails before anything exists at `to`, so there is nothing to remove.
  if (int code = injected(FileStep::Create, to)) return std::unexpected(code);
  auto target = open_folder_of(to);
  if (!target) return std::unexpected(target.error());
  UniqueFd out(::openat(target->folder.get(), target->name.c_str(),
                        flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
  if (!out.ok()) return std::unexpected(errno);
  // The copy gets the source's permissions, also when it replaces an existing file.
  (void)::fchmod(out.get(), mode);

  // A Write fault comes after `to` is open, so with remove_partial it exercises the removal below.
  auto copied = [&]() -> std::expected<void, int> {
    if (int code = injected(FileStep::Write, to)) return std::unexpected(code);
    if (auto done = copy_bytes(in->get(), out.get()); !done) return done;
    if (auto synced = sync_fd(out.get(), to); !synced) return synced;
    // close comes last and is checked, because a delayed write error may only show there.
    return out.close();
  }();
  // The name is unlinked in the folder held open at the start, so the file removed is the one just
  // written and not whatever the path now names.
  if (!copied && remove_partial) (void)::unlinkat(target->folder.get(), target->name.c_str(), 0);
  return copied;
}

// Both ends of a rename or a link, each a folder opened without links and a name in it.
struct BothEnds {
  FolderEntry from;
  FolderEntry to;
};
// Both folders stay open for the rename or link, so both ends keep meaning the folders looked up
// here.
std::expected<BothEnds, int> open_both_ends(const std::string& from, const std::string& to) {
  auto source = open_folder_of(from);
  if (!source) return std::unexpected(source.error());
  auto target = open_folder_of(to);
  if (!target) return std::unexpected(target.error());
  return BothEnds{std::move(*source), std::move(*target)};
}

// With O_EXCL, an existing file at `to` fails with EEXIST and is never touched or removed.
std::expected<void, int> copy_file_new_errno(const std::string& from, const std::string& to) {
  // O_EXCL: a file that is open here was made here, so a failed copy may take it back.
  return copy_into(from, to, O_CREAT | O_EXCL, true);
}

std::expected<void, int> copy_file_over_errno(const std::string& from, const std::string& to,
                                              OnPartialCopy partial) {
  // A link at `to` is refused (ELOOP): truncating through it would overwrite the file it names.
  return copy_into(from, to, O_CREAT | O_TRUNC | O_NOFOLLOW, partial == OnPartialCopy::Remove);
}

std::expected<void, int> rename_no_replace_errno(const std::string& from, const std::string& to) {
  if (int code = injected(FileStep::Rename, to)) return std::unexpected(code);
  auto ends = open_both_ends(from, to);
  if (!ends) return std::unexpected(ends.error());
  const int from_folder = ends->from.folder.get(), to_folder = ends->to.folder.get();
  const char* from_name = ends->from.name.c_str();
  const char* to_name = ends->to.name.c_str();
  // RENAME_NOREPLACE fails with EEXIST rather than replacing an existing `to`.
  if (::renameat2(from_folder, from_name, to_folder, to_name, RENAME_NOREPLACE) == 0) return {};
  // Only EINVAL and ENOSYS lead to the link-and-unlink fallback; every other failure is final.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno);
  // A file system without the flag: a hard link fails with EEXIST just the same, and the old
  // name goes only once the new one stands.
  if (::linkat(from_folder, from_name, to_folder, to_name, 0) != 0) return std::unexpected(errno);
  // If the old name cannot go, the new name is taken back, so the call leaves either the old name
  // alone or the new name alone.
  if (::unlinkat(from_folder, from_name, 0) != 0) {
    int code = errno;
    (void)::unlinkat(to_folder, to_name, 0);
    return std::unexpected(code);
  }
  return {};
}

std::expected<void, int> rename_over_errno(const std::string& from, const std::string& to) {
  if (int code = injected(FileStep::Rename, to)) return std::unexpected(code);
  auto ends = open_both_ends(from, to);
  if (!ends) return std::unexpected(ends.error());
  // renameat replaces an existing `to` without asking.
  if (::renameat(ends->from.folder.get(), ends->from.name.c_str(), ends->to.folder.get(),
                 ends->to.name.c_str()) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> exchange_paths_errno(const std::string& a, const std::string& b) {
  if (int code = injected(FileStep::Rename, b)) return std::unexpected(code);
  auto ends = open_both_ends(a, b);
  if (!ends) return std::unexpected(ends.error());
  // RENAME_EXCHANGE swaps the two names in one step, and both must already exist.
  if (::renameat2(ends->from.folder.get(), ends->from.name.c_str(), ends->to.folder.get(),
                  ends->to.name.c_str(), RENAME_EXCHANGE) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> link_file_errno(const std::string& from, const std::string& to) {
  if (int code = injected(FileStep::Link, to)) return std::unexpected(code);
  auto ends = open_both_ends(from, to);
  if (!ends) return std::unexpected(ends.error());
  // Without AT_SYMLINK_FOLLOW: a link at `from` gets a second name itself, its target nothing.
  if (::linkat(ends->from.folder.get(), ends->from.name.c_str(), ends->to.folder.get(),
               ends->to.name.c_str(), 0) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> remove_file_errno(const std::string& path) {
  if (int code = injected(FileStep::Remove, path)) return std::unexpected(code);
  auto entry = open_folder_of(path);
  if (!entry) return std::unexpected(entry.error());
  if (::unlinkat(entry->folder.get(), entry->name.c_str(), 0) != 0) return std::unexpected(errno);
  return {};
}

// The names in the folder open at fd, without "." and "..", as the system gives them; fd stays
// open.
std::expected<std::vector<std::string>, int> names_in_open_folder(int fd) {
  // fdopendir takes the descriptor it gets, and closedir closes it. Working on a duplicate leaves
  // the caller's fd open.
  UniqueFd listed(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!listed.ok()) return std::unexpected(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listed.get()), ::closedir);
  if (!dir) return std::unexpected(errno);
  (void)listed.release();  // the listing owns it now
  std::vector<std::string> names;
  while (true) {
    // readdir answers null both at the end and on failure; only errno tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

// Removes the entry `name` of the folder `at`, a folder with everything in it.
std::expected<void, int> remove_entry(int at, const char* name) {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW: a link to a folder is removed as a link, and what it names is kept.
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) {
    // O_NOFOLLOW guards against a link put in the folder's place since fstatat. Each level of the
    // tree holds one descriptor while its children go.
    UniqueFd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) return std::unexpected(errno);
    auto names = names_in_open_folder(fd.get());
    if (!names) return std::unexpected(names.error());
    // The first failing child stops the removal; entries already removed stay removed.
    for (const std::string& child : *names) {
      if (auto removed = remove_entry(fd.get(), child.c_str()); !removed) return removed;
    }
  }
  // A folder needs AT_REMOVEDIR and goes only after its children; anything else goes with a plain
  // unlink.
  if (::unlinkat(at, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> remove_tree_errno(const std::string& path) {
  if (int code = injected(FileStep::Remove, path)) return std::unexpected(code);
  auto entry = open_folder_of(path);
  // A path already missing, at its folder or at the entry, counts as removed. Any other failure is
  // reported.
  if (!entry && entry.error() == ENOENT) return {};
  if (!entry) return std::unexpected(entry.error());
  auto removed = remove_entry(entry->folder.get(), entry->name.c_str());
  if (!removed && removed.error() == ENOENT) return {};
  return removed;
}

std::expected<std::vector<std::string>, int> list_folder_errno(const std::string& folder) {
  // The hook sees "." for an empty name, as the error text does.
  const std::string where = folder_or_dot(folder);
  if (int code = injected(FileStep::List, where)) return std::unexpected(code);
  auto fd = open_folder(where, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  return names_in_open_folder(fd->get());
}

std::expected<void, int> write_whole_file_errno(const std::string& path, std::string_view bytes) {
  if (int code = injected(FileStep::Create, path)) return std::unexpected(code);
  // As in copy_file_over, never through a link.
  auto target = open_folder_of(path);
  if (!target) return std::unexpected(target.error());
  UniqueFd out(::openat(target->folder.get(), target->name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.ok()) return std::unexpected(errno);
  auto written = [&]() -> std::expected<void, int> {
    if (int code = injected(FileStep::Write, path)) return std::unexpected(code);
    if (auto done = write_all(out.get(), bytes.data(), bytes.size()); !done) return done;
    if (auto synced = sync_fd(out.get(), path); !synced) return synced;
    return out.close();
  }();
  // Any failure after the open unlinks the name, also when the file already existed before it was
  // truncated.
  if (!written) (void)::unlinkat(target->folder.get(), target->name.c_str(), 0);
  return written;
}

std::expected<void, int> sync_file_errno(const std::string& path) {
  // O_RDONLY is enough for fsync, and close is checked for a delayed error.
  auto fd = open_no_links(path, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  if (auto synced = sync_fd(fd->get(), path); !synced) return synced;
  return fd->close();
}

std::expected<void, int> sync_folder_errno(const std::string& folder) {
  const std::string where = folder_or_dot(folder);
  // Syncing the folder makes its entries (names just created, renamed or removed) durable.
  auto fd = open_folder(where, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  if (auto synced = sync_fd(fd->get(), where); !synced) return synced;
  return fd->close();
}

}  // namespace

// On failure the errno becomes an OsError naming the "copy" step and "from -> to".
OsResult<void> copy_file_new(const std::string& from, const std::string& to) {
  return as_os_result(copy_file_new_errno(from, to), "copy", from + " -> " + to);
}

OsResult<void> copy_file_over(const std::string& from, const std::string& to,
                              OnPartialCopy partial) {
  return as_os_result(copy_file_over_errno(from, to, partial), "copy", from + " -> " + to);
}

OsResult<void> rename_no_replace(const std::string& from, const std::string& to) {
  return as_os_result(rename_no_replace_errno(from, to), "rename", from + " -> " + to);
}

OsResult<void> rename_over(const std::string& from, const std::string& to) {
  return as_os_result(rename_over_errno(from, to), "rename", from + " -> " + to);
}

OsResult<void> exchange_paths(const std::string& a, const std::string& b) {
  return as_os_result(exchange_paths_errno(a, b), "exchange", a + " <-> " + b);
}

OsResult<void> link_file(const std::string& from, const std::string& to) {
  return as_os_result(link_file_errno(from, to), "link", from + " -> " + to);
}

OsResult<void> remove_file(const std::string& path) {
  return as_os_result(remove_file_errno(path), "remove", path);
}

OsResult<void> remove_tree(const std::string& path) {
  return as_os_result(remove_tree_errno(path), "remove", path);
}

OsResult<std::vector<std::string>> list_folder(const std::string& folder) {
  return as_os_result(list_folder_errno(folder), "list", folder_or_dot(folder));
}

OsResult<void> write_whole_file(const std::string& path, std::string_view bytes) {
  return as_os_result(write_whole_file_errno(path, bytes), "write", path);
}

OsResult<void> sync_file(const std::string& path) {
  return as_os_result(sync_file_errno(path), "sync", path);
}

OsResult<void> sync_folder(const std::string& folder) {
  return as_os_result(sync_folder_errno(folder), "sync", folder_or_dot(folder));
}

// An empty hook clears both the pointer and the flag, so every step runs unhooked again. A set
// hook is stored once, shared with every caller of injected.
void set_fault_hook(FaultHook new_hook) {
  std::lock_guard lock(hook_mutex);
  if (new_hook) {
    hook = std::make_shared<const FaultHook>(std::move(new_hook));
    hook_set.store(true, std::memory_order_release);
  } else {
    hook.reset();
    hook_set.store(false, std::memory_order_release);
  }
}

}  // namespace korvel::platform
