#pragma once
// Unpacking an update package (a tar.gz of the program folder) into an empty folder. Every entry
// must stay inside that folder: no absolute names, no ".." components, no link whose target
// lies outside, no entry reached through a link, nothing but folders, regular files and links.
// All entries are checked before anything is written; while writing, each folder on the way is
// opened without following links, so the folder's own contents cannot lead a write elsewhere.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvel::shell {

enum class EntryKind { Directory, File, Symlink, Hardlink, Other };

struct PackageEntry {
  std::string name;  // as stored in the archive
  EntryKind kind = EntryKind::File;
  std::string link_target;  // symbolic links: the link's text; hard links: the archive name
};

// The entry's path components inside the folder ("./a//b" is {"a", "b"}), or why the entry is
// refused. The folder itself ("." or "./") is an empty list.
ShellResult<std::vector<std::string>> check_package_entry(const PackageEntry& entry);

// Reads every entry of a tar.gz held in memory; fails on a damaged archive.
ShellResult<std::vector<PackageEntry>> list_package(std::string_view archive);

// Checks every entry, then writes them into folder, which must exist and be empty.
ShellResult<void> unpack_package(std::string_view archive, const std::filesystem::path& folder);

}  // namespace korvel::shell
