#pragma once
// Paths opened without following any link, for the writes of an update: a folder or a file is
// reached only through real folders, so a link put in the way after the path was resolved
// (in place of the file or of one of its folders) fails the call with ELOOP instead of
// carrying it somewhere else. Where the kernel has openat2, RESOLVE_NO_SYMLINKS does this in
// one call; elsewhere the path is walked one folder at a time with O_NOFOLLOW.
//
// A path holding a NUL byte is refused (EINVAL) here and by every other call of platform/: the
// system would read it only up to the NUL and so touch another file than the one named.

#include <expected>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/descriptor.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

bool has_nul(std::string_view path);

// A folder opened as above, and the name of an entry in it: what the *at calls take.
struct FolderEntry {
  UniqueFd folder;  // O_PATH
  std::string name;
};

// The folder of path ("." when it has none) and the path's last name. EISDIR when the path
// ends in no name (a root, "." or "..").
std::expected<FolderEntry, int> open_folder_of(const std::string& path);

// The folder at path ("." when empty), opened with `flags` (O_PATH, or O_RDONLY to list it).
std::expected<UniqueFd, int> open_folder(const std::string& folder, int flags);

// The file at path opened with `flags` and O_NOFOLLOW (a link as the last name: ELOOP), through
// its folder opened as above.
std::expected<UniqueFd, int> open_no_links(const std::string& path, int flags, mode_t mode = 0);

enum class FileKind { Regular, Directory, Other };

// What a path names when no link in it is followed: its kind (sockets, FIFOs and devices are
// "Other"), and the path the system holds for the file that was opened (where /proc cannot
// tell it, the path it was opened by).
struct FileAtPath {
  FileKind kind = FileKind::Other;
  std::string path;
};
// A link in the path, or as its last name, fails with Cause::kLinkInPath.
OsResult<FileAtPath> file_without_links(const std::string& path);

// True when path, reached without following a link (a link as its last name included), names a
// regular file its owner may run.
bool is_owner_executable(const std::string& path);

}  // namespace korvel::platform
