#include "commands/write_names.hpp"

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "error.hpp"
#include "platform/file.hpp"

namespace korvel {

namespace {

struct Component {
  std::string_view text;
  std::size_t end = 0;  // offset just past it in the path
};

struct Components {
  bool rooted = false;
  std::vector<Component> parts;  // a leading "." stays; later "." and empty ones are dropped
};

Components components_of(std::string_view path) {
  Components out;
  out.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    const bool leading_dot = part == "." && start == 0;
    if (!part.empty() && (part != "." || leading_dot)) out.parts.push_back({part, end});
    start = end + 1;
  }
  return out;
}

bool has_free_name(const std::string& path) {
  return !platform::file_facts(path).has_value();
}

// The n-th name unique_path tries: the path itself for n = 1, then "{stem}-{n}.{ext}".
std::optional<std::string> numbered(const std::string& path, int n) {
  if (n == 1) return path;
  auto name = path_name(path);
  auto folder = path_folder(path);
  if (!name || !folder) return std::nullopt;
  return join_path(*folder, name_with_tail(split_name(*name), fmt::format("-{}", n)));
}

}  // namespace

std::optional<std::string> path_folder(std::string_view path) {
  Components c = components_of(path);
  if (c.parts.empty()) return std::nullopt;
  c.parts.pop_back();
  if (c.parts.empty()) return c.rooted ? std::string("/") : std::string();
  return std::string(path.substr(0, c.parts.back().end));
}

std::optional<std::string> path_name(std::string_view path) {
  Components c = components_of(path);
  if (c.parts.empty()) return std::nullopt;
  std::string_view last = c.parts.back().text;
  if (last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

NameParts split_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string name_with_tail(const NameParts& parts, std::string_view tail) {
  std::string name = parts.stem + std::string(tail);
  if (parts.extension && !parts.extension->empty()) name += "." + *parts.extension;
  return name;
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

bool same_components(std::string_view a, std::string_view b) {
  Components x = components_of(a);
  Components y = components_of(b);
  if (x.rooted != y.rooted || x.parts.size() != y.parts.size()) return false;
  for (std::size_t i = 0; i < x.parts.size(); ++i) {
    if (x.parts[i].text != y.parts[i].text) return false;
  }
  return true;
}

std::expected<void, std::string> check_name_fragment(std::string_view text,
                                                     std::string_view label) {
  if (text.empty()) return {};
  if (text.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(fmt::format("{} chứa dấu gạch ngăn cách thư mục", label));
  }
  if (text.find("..") != std::string_view::npos) {
    return std::unexpected(fmt::format("{} chứa chuỗi cấm \"..\"", label));
  }
  // All eight are ASCII, so a byte search finds them as characters in UTF-8 text.
  static constexpr std::string_view kForbidden("\0\"*:<>?|", 8);
  if (std::size_t at = text.find_first_of(kForbidden); at != std::string_view::npos) {
    return std::unexpected(fmt::format("{} chứa ký tự không hợp lệ: '{}'", label, text[at]));
  }
  return {};
}

std::optional<std::string> unique_path(const std::string& path) {
  for (int n = 1; n <= kLastFreeNameNumber; ++n) {
    auto candidate = numbered(path, n);
    if (!candidate) return std::nullopt;
    if (has_free_name(*candidate)) return candidate;
  }
  return std::nullopt;
}

std::string to_text(const ClaimFailure& failure) {
  if (failure.code != 0) return system_error_text(failure.code);
  return fmt::format("Không còn tên trống cho {}: các tên từ -2 đến -{} đều đã tồn tại",
                     failure.path, kLastFreeNameNumber);
}

std::expected<std::string, ClaimFailure> claim_unique_path(
    const std::string& path,
    const std::function<std::expected<void, int>(const std::string&)>& claim) {
  for (int n = 1; n <= kLastFreeNameNumber; ++n) {
    auto candidate = numbered(path, n);
    if (!candidate) break;
    if (!has_free_name(*candidate)) continue;
    auto claimed = claim(*candidate);
    if (claimed) return *candidate;
    // Someone took the name after the look: the next free one is as good.
    if (claimed.error() != EEXIST) return std::unexpected(ClaimFailure{claimed.error(), path});
  }
  return std::unexpected(ClaimFailure{0, path});
}

}  // namespace korvel
