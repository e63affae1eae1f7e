#include "paths.hpp"

#include <filesystem>

#include "platform/file.hpp"

namespace korvel {

bool path_within(const std::string& path, const std::string& root) {
  const std::filesystem::path p(path), r(root);
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator adds an empty name
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

void TrustedRoots::add(const std::string& path) {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return;
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (std::filesystem::path(entry) == std::filesystem::path(*canonical)) return;
  }
  entries_.push_back(std::move(*canonical));
}

std::expected<void, std::string> TrustedRoots::check(const std::string& path) const {
  auto canonical = platform::canonical_path(path);
  if (!canonical) return std::unexpected(std::string("Đường dẫn không hợp lệ"));
  std::lock_guard lock(mutex_);
  if (entries_.empty()) {
    return std::unexpected(std::string("Chưa có thư mục nào được mở. Vui lòng mở thư mục trước."));
  }
  for (const auto& entry : entries_) {
    if (path_within(*canonical, entry)) return {};
  }
  return std::unexpected(std::string("Đường dẫn nằm ngoài thư mục đã được phép truy cập."));
}

std::vector<std::string> TrustedRoots::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace korvel
