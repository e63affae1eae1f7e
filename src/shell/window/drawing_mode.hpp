#pragma once
// How the web view draws: composited (WebKit's default, its layers drawn with GL) or not (the
// page painted straight into the frame, no GL). GL that is rendered in software (Mesa's
// llvmpipe on a machine without a usable GPU: most VMs, remote desktops, Xvfb) recomposites the
// whole window on the CPU for every frame, which costs far more than painting without it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

// The support override: "auto" (or not set, or empty) decides from what was found, "on" keeps
// compositing, "off" turns it off.
inline constexpr const char* kCompositingVariable = "KORVEL_COMPOSITING";

// What the machine offers the web process's GL.
struct DrawingFacts {
  std::optional<std::string> compositing;            // KORVEL_COMPOSITING, when set
  std::optional<std::string> libgl_always_software;  // LIBGL_ALWAYS_SOFTWARE, when set
  std::vector<std::string> render_nodes;             // DRM render nodes we can open
};

struct DrawingMode {
  bool composited = true;
  std::string reason;  // for the log: why this mode
};

// The override decides when it says "on" or "off". On "auto", composited unless GL would be
// rendered in software (Mesa told to render in software, or no render node to reach a GPU
// through). An override that is none of the three words counts as "auto" and the reason says so.
DrawingMode choose_drawing_mode(const DrawingFacts& facts);

// Mesa's reading of a boolean variable: "1", "y", "yes", "t", "true" in any letter case.
bool mesa_true(std::string_view value);

}  // namespace korvel::shell
