#pragma once
// The theme the page chose last, kept in a file of one word ("dark" or "light") in the
// program's data folder. The start-up splash is drawn before the page (and its stored theme)
// exists; this lets it be drawn in the theme the page will take.

#include <expected>
#include <optional>
#include <string>

#include "error.hpp"

namespace korvel::shell {

class ThemeMemory {
 public:
  explicit ThemeMemory(std::string path);

  // True for dark, false for light; nothing when no theme was kept or the file is unreadable.
  std::optional<bool> dark() const { return dark_; }
  // Keeps the theme; the file is written only when it changes. A failure to write is told by
  // its text.
  ShellResult<void> remember(bool dark);

 private:
  std::string path_;
  std::optional<bool> dark_;
};

}  // namespace korvel::shell
