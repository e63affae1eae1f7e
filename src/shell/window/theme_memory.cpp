#include "shell/window/theme_memory.hpp"

#include <cerrno>

#include <fmt/format.h>
#include <glib.h>

#include "shell/window/gobject.hpp"

namespace korvel::shell {

namespace {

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

ShellResult<void> ThemeMemory::remember(bool dark) {
  if (dark_ == dark) return {};
  GCharPtr folder(g_path_get_dirname(path_.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return std::unexpected(ShellError(fmt::format("{}: {}", folder.get(), g_strerror(errno))));
  }
  GError* error = nullptr;
  // g_file_set_contents writes a temporary file and renames it over the old one.
  if (!g_file_set_contents(path_.c_str(), dark ? "dark" : "light", -1, &error)) {
    const GErrorPtr owned(error);
    return std::unexpected(ShellError(error->message));
  }
  // Only a theme on disk counts as kept, so that one that failed is tried again next time.
  dark_ = dark;
  return {};
}

}  // namespace korvel::shell
