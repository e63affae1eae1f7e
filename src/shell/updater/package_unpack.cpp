/*
 * Unpacks an in-memory tar.gz update package into an empty folder, making two passes over the same
 * bytes. The first pass, list_package, reads every header and skips every entry's data.
 * check_package_entry then turns each name into path components and refuses escaping names,
 * escaping links and other kinds of entry; a hard link must name a file listed before it. Only
 * after that is a second reader opened and each entry written, through Folder handles opened one
 * component at a time. Folder modes are applied after every entry has been written.
 */
#include "shell/updater/package_unpack.hpp"

#include <sys/types.h>

#include <memory>
#include <set>
#include <utility>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "platform/folder.hpp"
#include "platform/os_error.hpp"

namespace korvel::shell {

namespace {

// Deleter that lets a unique_ptr own a libarchive read handle, so every return path frees it.
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveFree>;

using platform::Folder;

// Rebuilds one slash-separated key from checked components, for example {"a","b"} becomes "a/b",
// so "./a//b" and "a/b" meet as the same key in the hard-link set.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
  return text;
}

// Each call opens a fresh reader over the same bytes, because a libarchive reader only moves
// forward. The bytes must outlive the reader. Only the gzip filter and the tar format are enabled.
ShellResult<Reader> open_reader(std::string_view bytes) {
  Reader reader(archive_read_new());
  if (!reader) return std::unexpected(ShellError("out of memory"));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(ShellError(fmt::format("the update package is not a tar.gz archive: {}",
                                                  archive_error_string(reader.get()))));
  }
  return reader;
}

// The hard-link name is tested before the file type, so a hard-link entry is never taken for the
// regular file its type may claim.
EntryKind kind_of(archive_entry* entry) {
  if (archive_entry_hardlink(entry) != nullptr) return EntryKind::Hardlink;
  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      return EntryKind::Directory;
    case AE_IFREG:
      return EntryKind::File;
    case AE_IFLNK:
      return EntryKind::Symlink;
    default:
      return EntryKind::Other;
  }
}

ShellError damaged(archive* reader) {
  const char* why = archive_error_string(reader);
  return ShellError(
      fmt::format("the update package is damaged: {}", why != nullptr ? why : "read error"));
}

ShellError os_error(std::string_view what, const std::string& name,
                    const platform::OsError& error) {
  return ShellError(
      fmt::format("cannot unpack \"{}\" of the update package ({}): {}", name, what, error.text()));
}

ShellError behind_a_link(const std::string& name) {
  return ShellError(
      fmt::format("the update package's entry \"{}\" lies behind a link or a file", name));
}

// Opens (and makes, when missing) each folder of parts under root, following no link.
ShellResult<Folder> open_parent(const Folder& root, const std::vector<std::string>& parts,
                                const std::string& name) {
  // Walks every component except the last, which is the entry's own leaf: for {"a","b","f"} it
  // makes or opens a, then b, and returns b. An existing folder is reused, which lets entries
  // share parents.
  auto current = root.duplicate();
  if (!current) return std::unexpected(os_error("open", name, current.error()));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (auto made = current->make_child(parts[i], 0755);
        !made && made.error().cause != platform::Cause::kExists) {
      return std::unexpected(os_error("make folder", name, made.error()));
    }
    auto next = current->open_child(parts[i]);
    if (!next) {
      // Opening without following links makes a link laid down by an earlier entry end the walk
      // here instead of leading outside root.
      if (next.error().cause == platform::Cause::kLinkInPath) {
        return std::unexpected(behind_a_link(name));
      }
      return std::unexpected(os_error("open folder", name, next.error()));
    }
    current = std::move(next);
  }
  return std::move(*current);
}

// The permission bits of an entry, without set-id and sticky bits; the owner can always read
// and write what it unpacked.
mode_t permissions(archive_entry* entry, mode_t fallback) {
  // For example, 0444 gives 0644, and 04755 gives 0755 once the set-id bit is masked off. A mode
  // of 0 gives the caller's fallback, 0644 for files and 0755 for folders.
  mode_t mode = archive_entry_perm(entry) & 0777;
  return mode == 0 ? fallback : (mode | 0600);
}

ShellResult<void> write_file(archive* reader, const Folder& parent, const std::string& leaf,
                             mode_t mode, const std::string& name) {
  auto out = parent.create_file(leaf, mode);
  if (!out) {
    // The target folder starts empty, so an existing name can only come from an earlier entry or
    // from a folder made on its way.
    if (out.error().cause == platform::Cause::kExists) {
      return std::unexpected(
          ShellError(fmt::format("the update package holds \"{}\" more than once", name)));
    }
    return std::unexpected(os_error("create", name, out.error()));
  }
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    // Each block is written at the offset libarchive reports rather than appended, so the gaps of
    // a sparse entry stay holes. Any status other than OK or EOF, warnings included, counts as
    // damage.
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return std::unexpected(damaged(reader));
    if (auto written = out->write_at(static_cast<std::uint64_t>(offset), block, size); !written) {
      return std::unexpected(os_error("write", name, written.error()));
    }
    offset += static_cast<la_int64_t>(size);
  }
  // Sparse entries may end in a hole; the file must still have its full length.
  if (offset > 0) {
    if (auto sized = out->set_length(static_cast<std::uint64_t>(offset)); !sized) {
      return std::unexpected(os_error("write", name, sized.error()));
    }
  }
  if (auto set = out->set_mode(mode); !set) {
    return std::unexpected(os_error("set mode", name, set.error()));
  }
  return {};
}

}  // namespace

// Splits the name on '/', drops empty and "." components and refuses ".."; only a Directory may
// end with no components, as the root itself. Hard-link targets get the same checks as file names,
// and symlink targets are walked by depth.
ShellResult<std::vector<std::string>> check_package_entry(const PackageEntry& entry) {
  auto refused = [&](std::string_view why) {
    return std::unexpected(ShellError(
        fmt::format("the update package's entry \"{}\" is refused: {}", entry.name, why)));
  };
  if (entry.name.empty()) return refused("it has no name");
  if (entry.name.front() == '/') return refused("its name is an absolute path");
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= lets the last part after the final '/' be read: "a/b" yields "a", then "b" with end
  // mapped to the size. A trailing '/' adds one empty part, which is then skipped.
  while (start <= entry.name.size()) {
    std::size_t end = entry.name.find('/', start);
    if (end == std::string::npos) end = entry.name.size();
    std::string part = entry.name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return refused("its name climbs out of the program folder");
    parts.push_back(std::move(part));
  }
  if (parts.empty() && entry.kind != EntryKind::Directory) return refused("it has no name");

  switch (entry.kind) {
    case EntryKind::Directory:
    case EntryKind::File:
      break;
    case EntryKind::Other:
      return refused("it is neither a folder, a file nor a link");
    case EntryKind::Hardlink: {
      // This only proves that the target stays inside; unpack_package separately checks that it
      // names an entry listed earlier.
      auto target = check_package_entry({entry.link_target, EntryKind::File, {}});
      if (!target) return refused("its link leads outside the program folder");
      break;
    }
    // depth counts folders below the top, starting at the link's own folder, parts.size() - 1; a
    // symlink with no components was already refused. Example: "a/b/l" starts at 2, and "../../x"
    // goes to 1, then 0, then 1 and passes, while "../../../x" meets ".." at 0 and is refused.
    case EntryKind::Symlink: {
      const std::string& target = entry.link_target;
      if (target.empty() || target.front() == '/') {
        return refused("its link leads outside the program folder");
      }
      // Resolved from the link's own folder, the target must never climb above the top.
      std::size_t depth = parts.size() - 1;
      std::size_t at = 0;
      while (at <= target.size()) {
        std::size_t end = target.find('/', at);
        if (end == std::string::npos) end = target.size();
        std::string_view part(target.data() + at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
          if (depth == 0) return refused("its link leads outside the program folder");
          --depth;
        } else {
          ++depth;
        }
      }
      break;
    }
  }
  return parts;
}

ShellResult<std::vector<PackageEntry>> list_package(std::string_view bytes) {
  auto reader = open_reader(bytes);
  if (!reader) return std::unexpected(reader.error());
  std::vector<PackageEntry> entries;
  archive_entry* entry = nullptr;
  while (true) {
    // Header warnings are accepted and failures are not. A null path becomes the empty name, which
    // check_package_entry refuses later.
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return std::unexpected(damaged(reader->get()));
    PackageEntry item;
    const char* name = archive_entry_pathname(entry);
    item.name = name != nullptr ? name : "";
    item.kind = kind_of(entry);
    if (item.kind == EntryKind::Hardlink) item.link_target = archive_entry_hardlink(entry);
    if (item.kind == EntryKind::Symlink) {
      const char* target = archive_entry_symlink(entry);
      item.link_target = target != nullptr ? target : "";
    }
    // Reading the data through to its end proves the whole archive is intact.
    if (archive_read_data_skip(reader->get()) != ARCHIVE_OK) {
      return std::unexpected(damaged(reader->get()));
    }
    entries.push_back(std::move(item));
  }
  if (entries.empty()) return std::unexpected(ShellError("the update package is empty"));
  return entries;
}

// Every entry is checked before the folder is even opened, so a bad entry anywhere fails before
// anything is written.
ShellResult<void> unpack_package(std::string_view bytes, const std::filesystem::path& folder) {
  auto entries = list_package(bytes);
  if (!entries) return std::unexpected(entries.error());
  std::set<std::string> files;  // what a hard link may point at: files unpacked before it
  for (const PackageEntry& entry : *entries) {
    auto parts = check_package_entry(entry);
    if (!parts) return std::unexpected(parts.error());
    // Entries are checked in archive order, so a link to itself or to a later entry fails. target
    // always holds a value, because this entry's own check already accepted the same name. Hard
    // links are recorded as well, so a later link may point at one.
    if (entry.kind == EntryKind::Hardlink) {
      auto target = check_package_entry({entry.link_target, EntryKind::File, {}});
      if (!files.contains(joined(*target))) {
        return std::unexpected(ShellError(fmt::format(
            "the update package's entry \"{}\" is refused: it links to no file before it",
            entry.name)));
      }
    }
    if (entry.kind == EntryKind::File || entry.kind == EntryKind::Hardlink) {
      files.insert(joined(*parts));
    }
  }

  auto root = Folder::open(folder.string());
  if (!root) return std::unexpected(os_error("open", folder.string(), root.error()));
  // A second reader is needed because list_package consumed the first. Each entry is rebuilt from
  // its header and checked again before it is written.
  auto reader = open_reader(bytes);
  if (!reader) return std::unexpected(reader.error());
  archive_entry* entry = nullptr;
  // The folders made, whose modes are set last, so that a read-only one can be filled.
  std::vector<std::pair<Folder, mode_t>> folders;
  while (true) {
    int status = archive_read_next_header(reader->get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return std::unexpected(damaged(reader->get()));
    PackageEntry item{
        archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "", kind_of(entry), {}};
    if (item.kind == EntryKind::Hardlink) item.link_target = archive_entry_hardlink(entry);
    if (item.kind == EntryKind::Symlink && archive_entry_symlink(entry) != nullptr) {
      item.link_target = archive_entry_symlink(entry);
    }
    auto parts = check_package_entry(item);
    if (!parts) return std::unexpected(parts.error());
    // "." and "./" name the root, which already exists.
    if (parts->empty()) continue;  // the folder itself
    const std::string& name = item.name;
    auto parent = open_parent(*root, *parts, name);
    if (!parent) return std::unexpected(parent.error());
    const std::string& leaf = parts->back();
    switch (item.kind) {
      case EntryKind::Directory: {
        if (auto made = parent->make_child(leaf, 0755);
            !made && made.error().cause != platform::Cause::kExists) {
          return std::unexpected(os_error("make folder", name, made.error()));
        }
        auto made = parent->open_child(leaf);
        if (!made) return std::unexpected(behind_a_link(name));
        // The open handle is kept for the final mode. The 0700 keeps the owner able to enter and
        // list the folder, so a stored 0555 becomes 0755.
        folders.emplace_back(std::move(*made), permissions(entry, 0755) | 0700);
        break;
      }
      case EntryKind::File:
        // write_file consumes this entry's data from the reader, which must happen before the next
        // header is read.
        if (auto written = write_file(reader->get(), *parent, leaf, permissions(entry, 0644), name);
            !written) {
          return std::unexpected(written.error());
        }
        break;
      case EntryKind::Symlink:
        if (auto made = parent->make_symlink(leaf, item.link_target); !made) {
          return std::unexpected(os_error("make link", name, made.error()));
        }
        break;
      case EntryKind::Hardlink: {
        // The target's parent is reached from root along the target's own components; for "a/f",
        // folder a is opened and the link points at f.
        auto target = check_package_entry({item.link_target, EntryKind::File, {}});
        auto target_parent = open_parent(*root, *target, item.link_target);
        if (!target_parent) return std::unexpected(target_parent.error());
        if (auto linked = parent->make_hard_link(leaf, *target_parent, target->back()); !linked) {
          return std::unexpected(os_error("make link", name, linked.error()));
        }
        break;
      }
      case EntryKind::Other:
        return std::unexpected(
            ShellError(fmt::format("the update package's entry \"{}\" is refused", name)));
    }
  }
  for (const auto& [made, mode] : folders) {
    if (auto set = made.set_mode(mode); !set) {
      return std::unexpected(os_error("set mode", "folder", set.error()));
    }
  }
  return {};
}

}  // namespace korvel::shell
