#include "platform/dir_walk.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/no_follow.hpp"
#include "text/path_parts.hpp"

namespace korvel::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

// One folder's listing, read whole and closed before its entries are visited, so the walk holds
// one open folder at a time whatever the depth.
std::vector<WalkItem> list_folder(const std::string& folder, std::size_t depth) {
  std::vector<WalkItem> items;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) {
    items.emplace_back(WalkError{folder, os_failure(errno, "list", folder)});
    return items;
  }
  while (true) {
    errno = 0;
    const dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) items.emplace_back(WalkError{folder, os_failure(errno, "list", folder)});
      break;
    }
    const std::string name(ent->d_name);
    if (name == "." || name == "..") continue;
    std::string path = join_path(folder, name);
    EntryKind kind = EntryKind::Other;
    switch (ent->d_type) {
      case DT_DIR:
        kind = EntryKind::Directory;
        break;
      case DT_REG:
        kind = EntryKind::File;
        break;
      case DT_LNK:
        kind = EntryKind::Symlink;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type out of the listing; ask without following a link.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
          items.emplace_back(WalkError{path, os_failure(errno, "lstat", path)});
          continue;
        }
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default:
        break;
    }
    items.emplace_back(WalkEntry{std::move(path), name, kind, depth});
  }
  return items;
}

}  // namespace

void walk_directory(const std::string& root, std::optional<std::size_t> max_depth,
                    const std::function<void(const WalkItem&)>& visit) {
  struct stat st {};
  if (has_nul(root)) {
    visit(WalkError{root, os_failure(EINVAL, "stat", root)});
    return;
  }
  if (::stat(root.c_str(), &st) != 0) {  // the root is looked through when it is a link
    visit(WalkError{root, os_failure(errno, "stat", root)});
    return;
  }
  const WalkEntry root_entry{root, {}, kind_of_mode(st.st_mode), 0};
  visit(root_entry);
  auto may_enter = [&](const WalkEntry& e) {
    return e.kind == EntryKind::Directory && (!max_depth || e.depth < *max_depth);
  };
  if (!may_enter(root_entry)) return;

  // Depth first: each frame is one folder's listing and the index of its next item.
  struct Frame {
    std::vector<WalkItem> items;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({list_folder(root, 1)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.items.size()) {
      stack.pop_back();
      continue;
    }
    const WalkItem item = std::move(top.items[top.next++]);
    visit(item);
    if (const auto* entry = std::get_if<WalkEntry>(&item); entry && may_enter(*entry)) {
      stack.push_back({list_folder(entry->path, entry->depth + 1)});
    }
  }
}

}  // namespace korvel::platform
