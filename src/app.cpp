/*
 * Joins resource paths onto resource_dir without touching the disk, forwards events to the shared
 * sink, and takes the executable's folder as the parent of the platform's program path.
 */
#include "app.hpp"

#include <filesystem>

#include "platform/program.hpp"

namespace korvel {

Result<std::string> AppHandle::resolve_resource(std::string_view relative) const {
  if (resource_dir.empty()) return std::unexpected(AppError::other("resource folder unknown"));
  return (std::filesystem::path(resource_dir) / relative).string();
}

bool AppHandle::emit(std::string_view event, std::string payload_json) const {
  // A null sink counts as a failed send, so this returns false instead of dereferencing it.
  return events && events->emit(event, std::move(payload_json));
}

platform::OsResult<std::string> executable_dir() {
  const auto& exe = platform::program_path();
  if (!exe) return std::unexpected(exe.error());
  return std::filesystem::path(*exe).parent_path().string();
}

}  // namespace korvel
