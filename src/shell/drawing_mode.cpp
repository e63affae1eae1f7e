/*
 * Decides whether the window draws with GPU compositing. An explicit on or off setting wins;
 * otherwise a forced-software GL setting or the lack of any render node turns it off. Each answer
 * carries a reason text naming what decided it.
 */
#include "shell/drawing_mode.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

namespace korvel::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because tolower on a negative char is undefined.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

DrawingMode automatic(const DrawingFacts& facts) {
  if (facts.libgl_always_software && mesa_true(*facts.libgl_always_software)) {
    return {false, "LIBGL_ALWAYS_SOFTWARE is set: GL is rendered in software"};
  }
  if (facts.render_nodes.empty()) {
    return {false,
            "no usable GPU render node (/dev/dri/renderD*): GL would be rendered in software"};
  }
  return {true, fmt::format("GPU render node {}", facts.render_nodes.front())};
}

}  // namespace

bool mesa_true(std::string_view value) {
  constexpr std::array<std::string_view, 5> kTrue = {"1", "y", "yes", "t", "true"};
  // Compares without regard to case, so "TRUE" and "Yes" count as true, and "0", "no" or anything
  // else as false.
  return std::ranges::find(kTrue, lower(value)) != kTrue.end();
}

DrawingMode choose_drawing_mode(const DrawingFacts& facts) {
  const std::string setting = facts.compositing ? lower(*facts.compositing) : "auto";
  if (setting == "on") return {true, fmt::format("{}=on", kCompositingVariable)};
  if (setting == "off") return {false, fmt::format("{}=off", kCompositingVariable)};
  DrawingMode mode = automatic(facts);
  // An empty setting is treated as auto without comment; any other unknown value, such as "Maybe",
  // falls back to auto with a reason that quotes it as it was given.
  if (setting != "auto" && !setting.empty()) {
    mode.reason = fmt::format("{}=\"{}\" is not auto, on or off, so auto: {}", kCompositingVariable,
                              *facts.compositing, mode.reason);
  }
  return mode;
}

}  // namespace korvel::shell
