/*
 * Keeps the window's last chosen theme in a file between starts. The constructor reads the file
 * once, and remember writes it only when the choice changes.
 */
#include "shell/theme_memory.hpp"

#include <glib.h>

#include "logger.hpp"
#include "shell/gobject.hpp"

namespace korvel::shell {

namespace {

constexpr std::string_view kLogTarget = "korvel_lib::window";

// The file must hold exactly "dark" or "light", with no line break. Anything else, or a missing
// file, counts as no remembered theme.
std::optional<bool> read_theme(const std::string& path) {
  char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  const GCharPtr owned(contents);
  const std::string word = std::string(contents, length);
  if (word == "dark") return true;
  if (word == "light") return false;
  return std::nullopt;
}

}  // namespace

ThemeMemory::ThemeMemory(std::string path) : path_(std::move(path)), dark_(read_theme(path_)) {}

void ThemeMemory::remember(bool dark) {
  // Comparing with the cached value avoids a write when nothing changed. dark_ is updated even if
  // the write below fails, so the same choice is not retried.
  if (dark_ == dark) return;
  dark_ = dark;
  GCharPtr folder(g_path_get_dirname(path_.c_str()));
  GError* error = nullptr;
  // g_file_set_contents writes a temporary file and renames it over the old one.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0 ||
      !g_file_set_contents(path_.c_str(), dark ? "dark" : "light", -1, &error)) {
    // When the folder could not be made, error is still null, which is why the message falls back
    // to a fixed text.
    const GErrorPtr owned(error);
    log::warn(kLogTarget, "The window theme could not be kept for the next start",
              {{"path", path_}, {"error", error != nullptr ? error->message : "no folder"}});
  }
}

}  // namespace korvel::shell
