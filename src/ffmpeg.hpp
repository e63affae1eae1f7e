#pragma once
// The check of the FFmpeg executable that ships with the program: it must be a build without
// GPL or non-free components.

#include <string>

#include "error.hpp"

namespace korvel {

// Runs path with "-version" and fails when the executable is missing, cannot be started, or its
// output (standard output, then standard error, as one text) names a banned build feature. The
// exit status is not looked at. Logs the verified build.
Result<void> check_ffmpeg_build(const std::string& path);

}  // namespace korvel
