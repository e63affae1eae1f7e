#pragma once
// The content security policy that goes with every page the shell serves.

#include <span>
#include <string>
#include <string_view>

#include "shell/context.hpp"

namespace korvel::shell {

// Origins the shell reserves for its IPC channel and for local files served as assets; the
// policy names them beside the page's own origin.
inline constexpr std::string_view kIpcOrigin = "http://ipc.localhost";
inline constexpr std::string_view kAssetOrigin = "http://asset.localhost";

// The directives in their configured order, "name sources" joined by "; ". The script hashes
// are appended to script-src in the order given, the IPC origin to connect-src and the asset
// origin to img-src.
std::string content_security_policy(std::span<const CspDirective> directives,
                                    std::span<const std::string> script_hashes);

}  // namespace korvel::shell
