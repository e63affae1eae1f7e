/*
 * Decides between composited drawing and plain painting. The override variable, lowercased,
 * decides first; otherwise automatic() reads the software-GL hint and the render nodes. Every
 * result carries a reason for the log.
 */
#include "shell/window/drawing_mode.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

namespace korvel::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps bytes above 127 a valid argument to std::tolower.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Without a GPU, compositing is far slower than painting straight into the frame: every frame
// recomposites the whole window on the CPU, wherever the change is.
DrawingMode automatic(const DrawingFacts& facts) {
  std::string software;
  // A value that is set but false, such as "0", falls through to the render node check.
  if (facts.libgl_always_software && mesa_true(*facts.libgl_always_software)) {
    software = "LIBGL_ALWAYS_SOFTWARE is set: GL is rendered in software";
  } else if (facts.render_nodes.empty()) {
    software = "no usable GPU render node (/dev/dri/renderD*): GL would be rendered in software";
  } else {
    // The first node in the probe's sorted list is the one named in the reason.
    return {true, fmt::format("GPU render node {}", facts.render_nodes.front())};
  }
  return {false, fmt::format("{}; painted without compositing ({}=on keeps it)", software,
                             kCompositingVariable)};
}

}  // namespace

bool mesa_true(std::string_view value) {
  constexpr std::array<std::string_view, 5> kTrue = {"1", "y", "yes", "t", "true"};
  return std::ranges::find(kTrue, lower(value)) != kTrue.end();
}

DrawingMode choose_drawing_mode(const DrawingFacts& facts) {
  const std::string setting = facts.compositing ? lower(*facts.compositing) : "auto";
  if (setting == "on") return {true, fmt::format("{}=on", kCompositingVariable)};
  if (setting == "off") return {false, fmt::format("{}=off", kCompositingVariable)};
  DrawingMode mode = automatic(facts);
  // An empty override behaves as unset and adds no note. An override such as "maybe" keeps the
  // automatic mode, but its reason is prefixed with why auto applied.
  if (setting != "auto" && !setting.empty()) {
    mode.reason = fmt::format("{}=\"{}\" is not auto, on or off, so auto: {}", kCompositingVariable,
                              *facts.compositing, mode.reason);
  }
  return mode;
}

}  // namespace korvel::shell
