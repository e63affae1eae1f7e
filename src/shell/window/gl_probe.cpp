/*
 * Gathers the drawing facts from the environment and from /dev/dri once, for choose_drawing_mode
 * to decide on.
 */
#include "shell/window/gl_probe.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/file.hpp"
#include "platform/file_ops.hpp"

namespace korvel::shell {

namespace {

constexpr const char* kDriFolder = "/dev/dri";
constexpr std::string_view kRenderNodePrefix = "renderD";

// An unset variable is nullopt, kept apart from a variable that is set but empty.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> usable_render_nodes() {
  std::vector<std::string> nodes;
  auto names = platform::list_folder(kDriFolder);
  // A folder that cannot be listed gives no nodes, which the automatic choice reads as software
  // GL.
  if (!names) return nodes;
  for (const std::string& name : *names) {
    if (!name.starts_with(kRenderNodePrefix)) continue;
    const std::string path = std::string(kDriFolder) + "/" + name;
    if (platform::can_open_read_write(path)) nodes.push_back(path);
  }
  // Sorting by name fixes which node comes first: renderD128 before renderD129.
  std::ranges::sort(nodes);
  return nodes;
}

}  // namespace

DrawingFacts probe_drawing_facts() {
  return DrawingFacts{variable(kCompositingVariable), variable("LIBGL_ALWAYS_SOFTWARE"),
                      usable_render_nodes()};
}

}  // namespace korvel::shell
