#pragma once
// The file operations of an update: copies, renames with and without replacing, removal, folder
// listing, whole-file writes, and flushing files and folders to disk. Failures carry the
// system's error (platform/os_error.hpp). Copies stream the bytes (copy_file_range, else 1 MiB
// chunks), so memory does not grow with the file, and every file written here is flushed (fsync)
// before the call returns.
//
// No path here is followed through a link in its folders (ELOOP), and no file is opened
// through a link at its own name: the update resolves the file it writes once, and a link put
// in the way since must not carry its writes anywhere else (no_follow.hpp).

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.hpp"

namespace korvel::platform {

// Copies `from` to a new file `to`, created exclusively: Cause::kExists when anything is there
// already (a dangling link included). A copy that fails half-way is removed again.
OsResult<void> copy_file_new(const std::string& from, const std::string& to);

// Copies `from` over `to`, creating it or truncating what is there; a link at `to` fails with
// ELOOP and is left alone. When the copy fails after `to` was opened, a partial target is kept
// or removed as asked.
enum class OnPartialCopy { Keep, Remove };
OsResult<void> copy_file_over(const std::string& from, const std::string& to,
                              OnPartialCopy partial = OnPartialCopy::Keep);

// Renames `from` to `to` only when nothing is at `to` (Cause::kExists otherwise), atomically.
OsResult<void> rename_no_replace(const std::string& from, const std::string& to);

// Renames `from` to `to`, replacing a file there.
OsResult<void> rename_over(const std::string& from, const std::string& to);
// Swaps what two names hold, files or whole folders, in one atomic step (RENAME_EXCHANGE): a
// crash at any moment leaves both names in place, holding either what they held or each other's.
// Both names must exist. A file system that cannot exchange fails with EINVAL.
OsResult<void> exchange_paths(const std::string& a, const std::string& b);

// A second name for an existing file (a hard link); `to` must not exist (Cause::kExists).
OsResult<void> link_file(const std::string& from, const std::string& to);

OsResult<void> remove_file(const std::string& path);

// Removes path and, when it is a folder, everything below it; links in the tree are removed,
// never followed. Nothing at path is no failure.
OsResult<void> remove_tree(const std::string& path);

// The names in a folder ("." when empty), without "." and "..", as the system gives them.
OsResult<std::vector<std::string>> list_folder(const std::string& folder);

// Writes bytes to path, creating or truncating it, and flushes it; a link at path fails with
// ELOOP. A write that fails once the file is open removes it: half a file is no file.
OsResult<void> write_whole_file(const std::string& path, std::string_view bytes);

// Flushes a file someone else wrote (a child process, for one).
OsResult<void> sync_file(const std::string& path);

// Flushes a folder ("." when empty), so that a rename in it survives a crash.
OsResult<void> sync_folder(const std::string& folder);

// Test seam for failure paths: when a hook is set, every operation above asks it first, with
// the step and the path it is about to touch; a non-zero answer fails that step with the errno.
enum class FileStep { Create, Write, Sync, Rename, Remove, List, Link };
using FaultHook = std::function<int(FileStep step, std::string_view path)>;
// An empty hook removes the one set.
void set_fault_hook(FaultHook hook);

}  // namespace korvel::platform
