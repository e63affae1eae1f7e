#include "shell/window/gl_probe.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file.hpp"

namespace korvel::shell {

namespace {

constexpr const char* kDriFolder = "/dev/dri";
constexpr std::string_view kRenderNodePrefix = "renderD";

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> usable_render_nodes() {
  std::vector<std::string> nodes;
  std::error_code error;
  std::filesystem::directory_iterator entries(kDriFolder, error);
  if (error) return nodes;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kRenderNodePrefix)) continue;
    const std::string path = entry.path().string();
    if (platform::can_open_read_write(path)) nodes.push_back(path);
  }
  std::ranges::sort(nodes);
  return nodes;
}

}  // namespace

DrawingFacts probe_drawing_facts() {
  return DrawingFacts{variable(kCompositingVariable), variable("LIBGL_ALWAYS_SOFTWARE"),
                      usable_render_nodes()};
}

}  // namespace korvel::shell
