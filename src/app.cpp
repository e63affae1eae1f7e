#include "app.hpp"

#include <filesystem>
#include <system_error>

#include "error.hpp"
#include "platform/os_error.hpp"

namespace korvel {

Result<std::string> AppHandle::resolve_resource(std::string_view relative) const {
  if (resource_dir.empty()) return std::unexpected(AppError::other("resource folder unknown"));
  return (std::filesystem::path(resource_dir) / relative).string();
}

bool AppHandle::emit(std::string_view event, std::string payload_json) const {
  return events && events->emit(event, std::move(payload_json));
}

std::expected<std::string, std::string> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(platform::system_error_text(ec.value()));
  return exe.parent_path().string();
}

}  // namespace korvel
