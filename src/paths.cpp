/*
 * Keeps the list of canonical roots the user has opened and checks candidate paths against it.
 * Entries are stored in canonical form, with repeats dropped through listed_, in the order they
 * were first added. check canonicalises the candidate and then runs a component-wise prefix test,
 * reading the list under the same mutex that add writes it under.
 */
#include "paths.hpp"

#include "platform/file.hpp"

namespace korvel {

bool path_within(const std::string& path, const std::string& root) {
  // For canonical paths a component-wise prefix is a text prefix that ends at a separator.
  if (!path.starts_with(root)) return false;
  // Root "/home/a" covers "/home/a" and "/home/a/b" but not "/home/ab". The root "/" ends in '/',
  // so it covers every absolute path.
  return path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/';
}

void TrustedRoots::add(const std::string& path) {
  if (auto canonical = platform::canonical_path(path)) list(std::move(*canonical));
}

void TrustedRoots::add(const platform::File& opened, const std::string& path) {
  auto canonical = platform::canonical_path(opened);
  // When the open file's canonical path cannot be obtained, the path text is resolved instead.
  if (!canonical) canonical = platform::canonical_path(path);
  if (canonical) list(std::move(*canonical));
}

void TrustedRoots::list(std::string canonical) {
  std::lock_guard lock(mutex_);
  // The set refuses a repeat, which keeps entries_ free of duplicates.
  if (!listed_.insert(canonical).second) return;
  entries_.push_back(std::move(canonical));
}

Result<std::string> TrustedRoots::check(const std::string& path) const {
  auto refuse = [](const char* text) { return std::unexpected(AppError::other(text)); };
  auto canonical = platform::canonical_path(path);
  // A path that cannot be canonicalised is refused before the lock is taken.
  if (!canonical) return refuse("Đường dẫn không hợp lệ");
  std::lock_guard lock(mutex_);
  // An empty list gets a refusal of its own, distinct from the one for a path outside every root.
  if (entries_.empty()) return refuse("Chưa có thư mục nào được mở. Vui lòng mở thư mục trước.");
  for (const auto& entry : entries_) {
    // The canonical form is returned rather than the input, so callers act on the very path that
    // passed the check.
    if (path_within(*canonical, entry)) return std::move(*canonical);
  }
  return refuse("Đường dẫn nằm ngoài thư mục đã được phép truy cập.");
}

std::vector<std::string> TrustedRoots::entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers never hold a reference into the shared list.
  return entries_;
}

}  // namespace korvel
