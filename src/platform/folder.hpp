#pragma once
// A folder held open, and the steps that make an unpacked tree inside it: each takes the name of
// one entry of the folder, never a path (a name that is empty, "." or "..", or holds a "/" fails
// with EINVAL), and none follows a link standing at that name. Opening
// child after child from a folder opened this way, a write reaches only real folders below it,
// whatever links the tree's own entries hold. Failures carry the system's error
// (platform/os_error.hpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <sys/types.h>

#include "platform/descriptor.hpp"
#include "platform/os_error.hpp"

namespace korvel::platform {

// A file Folder::create_file made, open for writing.
class CreatedFile {
 public:
  CreatedFile(CreatedFile&&) noexcept = default;
  CreatedFile& operator=(CreatedFile&&) noexcept = default;

  // Writes the size bytes at data at offset `at`, on through short and interrupted writes.
  OsResult<void> write_at(std::uint64_t at, const void* data, std::size_t size);
  // Sets the file's length: a file may end in a hole no write reached.
  OsResult<void> set_length(std::uint64_t length);
  OsResult<void> set_mode(mode_t mode);

 private:
  friend class Folder;
  CreatedFile(UniqueFd fd, std::string what) : fd_(std::move(fd)), what_(std::move(what)) {}
  UniqueFd fd_;
  std::string what_;  // the name it was created by, for the errors
};

class Folder {
 public:
  // The folder at path, no link in it followed: a link there fails with Cause::kLinkInPath.
  static OsResult<Folder> open(const std::string& path);

  Folder(Folder&&) noexcept = default;
  Folder& operator=(Folder&&) noexcept = default;

  // A second handle on the same folder.
  OsResult<Folder> duplicate() const;
  // The folder `name` in this one; a link or a file there fails with Cause::kLinkInPath.
  OsResult<Folder> open_child(const std::string& name) const;
  // Makes the folder `name` in this one; Cause::kExists when the name is taken.
  OsResult<void> make_child(const std::string& name, mode_t mode) const;
  // Creates the file `name` in this one, exclusively: Cause::kExists when anything stands at the
  // name, a link included (it is not followed).
  OsResult<CreatedFile> create_file(const std::string& name, mode_t mode) const;
  // Makes `name` a symbolic link holding `target`, which is not looked at.
  OsResult<void> make_symlink(const std::string& name, const std::string& target) const;
  // Makes `name` a second name of the file `from_name` in `from`; a link there gets the name
  // itself, its target nothing.
  OsResult<void> make_hard_link(const std::string& name, const Folder& from,
                                const std::string& from_name) const;
  // Makes a new, empty folder in this one, readable by the user alone, named `prefix` and six
  // random letters or digits that no entry has; its name.
  OsResult<std::string> make_unique_child(const std::string& prefix) const;
  // Sets the folder's own permission bits.
  OsResult<void> set_mode(mode_t mode) const;

 private:
  Folder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  std::string path_of(const std::string& name) const;

  UniqueFd fd_;
  std::string path_;  // the path it was reached by, for the errors
};

}  // namespace korvel::platform
