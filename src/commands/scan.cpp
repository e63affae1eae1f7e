#include "commands/scan.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "logger.hpp"
#include "platform/dir_walk.hpp"
#include "platform/file.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {
constexpr std::array<std::string_view, 4> kVideoExtensions = {"mp4", "m4v", "mov", "m4b"};
constexpr std::uint64_t kProgressEvery = 50;
constexpr std::string_view kLogTarget = "korvel_lib::commands::scan";
}  // namespace

bool emit_scan_progress(const AppHandle& app, std::uint64_t count, const std::string& path) {
  nlohmann::ordered_json payload;
  payload["count"] = count;
  payload["current_path"] = path;
  return app.emit(kScanProgressEvent, payload.dump());
}

bool has_video_extension(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // ".mp4" has no extension
  // Lower-casing in ASCII is enough: no other character lower-cases to a letter of these.
  std::string extension = unicode::lossy_utf8(file_name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::ranges::find(kVideoExtensions, extension) != kVideoExtensions.end();
}

Result<nlohmann::ordered_json> korvel_scan_folder(const std::string& root, bool recursive,
                                                  TrustedRoots& state, const AppHandle& app) {
  const auto facts = platform::file_facts(root);
  if (!facts) return std::unexpected(AppError::other("Thư mục không tồn tại: " + root));
  if (!facts->is_directory) {
    return std::unexpected(AppError::other("Đường dẫn không phải thư mục: " + root));
  }

  std::vector<std::string> files;
  std::uint32_t errors = 0;
  const auto max_depth = recursive ? std::nullopt : std::optional<std::size_t>(1);
  platform::walk_directory(root, max_depth, [&](const platform::WalkItem& item) {
    const auto* entry = std::get_if<platform::WalkEntry>(&item);
    if (entry == nullptr) {
      if (errors != std::numeric_limits<std::uint32_t>::max()) ++errors;
      return;
    }
    // Folders, links and anything else that is not a regular file are passed over.
    if (entry->kind != platform::EntryKind::File || !has_video_extension(entry->name)) return;
    // A path that is not UTF-8 has no text of its own: with U+FFFD in place of its bad bytes it
    // would name another file (or none), so it is passed over as an error.
    if (!unicode::is_valid_utf8(entry->path)) {
      if (errors != std::numeric_limits<std::uint32_t>::max()) ++errors;
      log::warn(kLogTarget, "file name is not valid UTF-8; left out of the scan",
                {{"path", unicode::lossy_utf8(entry->path)}});
      return;
    }
    files.push_back(entry->path);
    const std::uint64_t n = files.size();
    if (n == 1 || n % kProgressEvery == 0) emit_scan_progress(app, n, files.back());
  });

  // Byte order of the UTF-8 text: std::string compares its characters as unsigned.
  std::ranges::sort(files);
  state.add(root);
  if (!files.empty()) emit_scan_progress(app, files.size(), files.back());

  nlohmann::ordered_json result;
  result["root"] = root;
  result["recursive"] = recursive;
  result["files"] = files;
  result["total"] = static_cast<std::uint64_t>(files.size());
  result["errors"] = errors;
  return result;
}

}  // namespace korvel
