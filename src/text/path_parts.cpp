/*
 * Splits a path into components as text and builds folders and names back from them. components_of
 * is the one splitter: it keeps each component with the offset just past it, so path_folder can
 * cut the original text instead of reassembling it. path_name, path_with_name_tail and
 * same_components all read the same list, so they agree on what counts as a component.
 */
#include "text/path_parts.hpp"

#include <vector>

#include "text/unicode.hpp"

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

// Example: "a//./b/" gives "a" ending at 1 and "b" ending at 6, not rooted; the empty parts from
// doubled and trailing slashes and the inner "." are dropped.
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

}  // namespace

std::optional<std::string> path_folder(std::string_view path) {
  Components c = components_of(path);
  if (c.parts.empty()) return std::nullopt;
  c.parts.pop_back();
  if (c.parts.empty()) return c.rooted ? std::string("/") : std::string();
  // Cutting at the end of the new last component keeps whatever lies between earlier components as
  // written: "a/.//b/c" gives "a/.//b".
  return std::string(path.substr(0, c.parts.back().end));
}

std::optional<std::string> path_name(std::string_view path) {
  Components c = components_of(path);
  if (c.parts.empty()) return std::nullopt;
  std::string_view last = c.parts.back().text;
  if (last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

std::string path_file_name(std::string_view path) {
  return unicode::lossy_utf8(path_name(path).value_or(""));
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string out(folder);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string path_with_name_tail(std::string_view path, std::string_view tail) {
  // When the last component is "." or "..", path_name has no name, so the tail alone becomes the
  // name under the folder.
  return join_path(path_folder(path).value_or(""),
                   path_name(path).value_or("") + std::string(tail));
}

bool same_components(std::string_view a, std::string_view b) {
  Components x = components_of(a);
  Components y = components_of(b);
  // A rooted path never matches a relative one, and a leading "." counts as a component, so "./a"
  // and "a" differ while "a//b/" and "a/b" match.
  if (x.rooted != y.rooted || x.parts.size() != y.parts.size()) return false;
  for (std::size_t i = 0; i < x.parts.size(); ++i) {
    if (x.parts[i].text != y.parts[i].text) return false;
  }
  return true;
}

}  // namespace korvel
