/*
 * Builds and checks the names of files an update creates. split_name and name_with_tail take a
 * name apart at its last dot and put a tail before the extension, numbered uses them to form
 * candidates, and claim_unique_path walks n from 1 to kLastFreeNameNumber, skipping names
 * something already holds and running the caller's claim on the first free one. unique_path is
 * that walk with a claim that always succeeds, so it only looks.
 */
#include "commands/write_names.hpp"

#include <fmt/format.h>

#include "error.hpp"
#include "io_error.hpp"
#include "platform/file.hpp"
#include "text/path_parts.hpp"

namespace korvel {

namespace {

bool has_free_name(const std::string& path) {
  // Any failure of file_facts, not only a missing file, counts as a free name.
  return !platform::file_facts(path).has_value();
}

// The n-th name unique_path tries: the path itself for n = 1, then "{stem}-{n}.{ext}".
std::optional<std::string> numbered(const std::string& path, int n) {
  if (n == 1) return path;
  auto name = path_name(path);
  auto folder = path_folder(path);
  // A path with no name or folder yields nothing, which ends claim_unique_path's walk.
  if (!name || !folder) return std::nullopt;
  // Example: "/v/clip.mp4" with n = 3 gives "/v/clip-3.mp4".
  return join_path(*folder, name_with_tail(split_name(*name), fmt::format("-{}", n)));
}

}  // namespace

NameParts split_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "clip.mp4" splits at index 4 into "clip" and "mp4"; ".profile" (dot at 0) and ".." keep the
  // whole name as stem with no extension.
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string name_with_tail(const NameParts& parts, std::string_view tail) {
  std::string name = parts.stem + std::string(tail);
  // An empty extension is dropped, so "clip." with tail "-2" becomes "clip-2".
  if (parts.extension && !parts.extension->empty()) name += "." + *parts.extension;
  return name;
}

std::expected<void, FormatError> check_name_fragment(std::string_view text,
                                                     std::string_view label) {
  auto refuse = [](std::string message) {
    return std::unexpected(FormatError(std::move(message)));
  };
  if (text.empty()) return {};
  // Rules run in order and the first failing one is reported, so "a/.." names the separator; only
  // the first forbidden character found is quoted.
  if (text.find_first_of("/\\") != std::string_view::npos) {
    return refuse(fmt::format("{} chứa dấu gạch ngăn cách thư mục", label));
  }
  if (text.find("..") != std::string_view::npos) {
    return refuse(fmt::format("{} chứa chuỗi cấm \"..\"", label));
  }
  // All eight are ASCII, so a byte search finds them as characters in UTF-8 text.
  static constexpr std::string_view kForbidden("\0\"*:<>?|", 8);
  if (std::size_t at = text.find_first_of(kForbidden); at != std::string_view::npos) {
    return refuse(fmt::format("{} chứa ký tự không hợp lệ: '{}'", label, text[at]));
  }
  return {};
}

std::optional<std::string> unique_path(const std::string& path) {
  // The look alone: the first free name is taken as it is.
  auto free_name =
      claim_unique_path(path, [](const std::string&) -> platform::OsResult<void> { return {}; });
  if (!free_name) return std::nullopt;
  return std::move(*free_name);
}

std::string to_text(const ClaimFailure& failure) {
  if (failure.error) return failure.error->detail();
  return fmt::format("Không còn tên trống cho {}: các tên từ -2 đến -{} đều đã tồn tại",
                     failure.path, kLastFreeNameNumber);
}

std::expected<std::string, ClaimFailure> claim_unique_path(
    const std::string& path,
    const std::function<platform::OsResult<void>(const std::string&)>& claim) {
  for (int n = 1; n <= kLastFreeNameNumber; ++n) {
    auto candidate = numbered(path, n);
    if (!candidate) break;
    // Taken names are skipped without calling claim.
    if (!has_free_name(*candidate)) continue;
    auto claimed = claim(*candidate);
    if (claimed) return *candidate;
    // Someone took the name after the look: the next free one is as good.
    if (claimed.error().cause != platform::Cause::kExists) {
      return std::unexpected(ClaimFailure{to_app_error(claimed.error()), path});
    }
  }
  // Reached when every candidate was taken or a name could not be formed; the empty error makes
  // to_text give the no-free-name sentence.
  return std::unexpected(ClaimFailure{std::nullopt, path});
}

}  // namespace korvel
