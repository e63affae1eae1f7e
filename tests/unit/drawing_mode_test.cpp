// The choice between a composited web view and one painted without GPU compositing, and the
// reason the log gives for it.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/window/drawing_mode.hpp"

namespace korvel::shell {
namespace {

using Text = std::optional<std::string>;
// An empty node list gives the cases with no GPU; kGpu holds two nodes, so the first case can
// check that the reason names the first of them.
const std::vector<std::string> kNoNode;
const std::vector<std::string> kGpu = {"/dev/dri/renderD128", "/dev/dri/renderD129"};

// Each case gives the two variables (an empty optional means unset), the node list, the expected
// composited flag and a fragment that must appear somewhere in the reason, so the rest of the
// sentence may change freely.
struct Case {
  const char* what;
  Text compositing;
  Text libgl_always_software;
  std::vector<std::string> nodes;
  bool composited;
  const char* reason_has;
};

// The cases fix the order. KORVEL_COMPOSITING set to on or off decides alone, in any letter case,
// even against LIBGL_ALWAYS_SOFTWARE=1. Empty, auto or an unknown word fall back to auto. In auto,
// LIBGL_ALWAYS_SOFTWARE set to "1" or "True" turns compositing off, while "0", "" or another word
// leave the choice to whether a render node exists.
TEST(DrawingMode, ComposesWithAGpuUnlessTurnedOffOrOn) {
  const Case cases[] = {
      {"GPU, nothing set", {}, {}, kGpu, true, "GPU render node /dev/dri/renderD128"},
      {"no render node", {}, {}, kNoNode, false, "no usable GPU render node"},
      {"Mesa told to render in software", {}, "1", kGpu, false, "LIBGL_ALWAYS_SOFTWARE is set"},
      {"software in words, any case", {}, "True", kGpu, false, "painted without compositing"},
      {"software turned off", {}, "0", kGpu, true, "GPU render node"},
      {"software variable empty", {}, "", kGpu, true, "GPU render node"},
      {"software variable no word Mesa reads", {}, "maybe", kGpu, true, "GPU render node"},
      {"auto", "auto", {}, kNoNode, false, "KORVEL_COMPOSITING=on keeps it"},
      {"empty override is auto", "", {}, kGpu, true, "GPU render node"},
      {"on without a GPU", "on", {}, kNoNode, true, "KORVEL_COMPOSITING=on"},
      {"on beats LIBGL_ALWAYS_SOFTWARE", "ON", "1", kNoNode, true, "KORVEL_COMPOSITING=on"},
      {"off with a GPU", "off", {}, kGpu, false, "KORVEL_COMPOSITING=off"},
      {"off without a GPU", "OFF", "1", kNoNode, false, "KORVEL_COMPOSITING=off"},
      {"unknown word falls back to auto",
       "fast",
       {},
       kNoNode,
       false,
       "KORVEL_COMPOSITING=\"fast\" is not auto, on or off, so auto: no usable GPU render node"},
      {"unknown word with a GPU", "1", {}, kGpu, true, "is not auto, on or off, so auto: GPU"},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with the case name, because otherwise the loop gives no way to tell
    // the cases apart.
    SCOPED_TRACE(c.what);
    const DrawingMode mode =
        choose_drawing_mode(DrawingFacts{c.compositing, c.libgl_always_software, c.nodes});
    EXPECT_EQ(mode.composited, c.composited);
    // On failure the whole reason is printed, so the actual sentence can be seen next to the
    // expected fragment.
    EXPECT_NE(mode.reason.find(c.reason_has), std::string::npos) << mode.reason;
  }
}

}  // namespace
}  // namespace korvel::shell
