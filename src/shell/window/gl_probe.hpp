#pragma once
// Finds what the web process's GL would run on: the environment and the DRM render nodes.

#include "shell/window/drawing_mode.hpp"

namespace korvel::shell {

// KORVEL_COMPOSITING and LIBGL_ALWAYS_SOFTWARE as set, and each /dev/dri/renderD* node this
// process can open for reading and writing (as the web process would), in name order.
DrawingFacts probe_drawing_facts();

}  // namespace korvel::shell
