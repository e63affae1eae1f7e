#pragma once
// The scan command: the MP4-family files of a folder (and, when recursive, of every folder below
// it), sorted, with progress events on the way. It opens no file; it lists the folder as trusted.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "error.hpp"
#include "paths.hpp"

namespace korvel {

inline constexpr std::string_view kScanProgressEvent = "korvel://scan-progress";

// Emits {"count": count, "current_path": path}. False when the event could not be sent.
bool emit_scan_progress(const AppHandle& app, std::uint64_t count, const std::string& path);

// True when the file name's extension (after its last dot, a leading dot not counting) is one
// of mp4, m4v, mov, m4b in any case.
bool has_video_extension(std::string_view file_name);

// Answers {"root", "recursive", "files", "total", "errors"}. Fails (kind "other") only when the
// root does not exist or is not a folder; then nothing is walked, emitted or listed.
Result<nlohmann::ordered_json> korvel_scan_folder(const std::string& root, bool recursive,
                                                  TrustedRoots& state, const AppHandle& app);

}  // namespace korvel
