/*
 * Verifies that the bundled FFmpeg executable is an LGPL build by running it with -version and
 * searching its whole output for banned configure flags.
 */
#include "ffmpeg.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "io_error.hpp"
#include "logger.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"

namespace korvel {

namespace {

// Searched in this order; the first one found decides.
constexpr std::array<std::string_view, 2> kBannedFeatures = {"enable-gpl", "enable-nonfree"};

}  // namespace

Result<void> check_ffmpeg_build(const std::string& path) {
  // A path the platform reports no facts for is called missing before any attempt is made to start
  // it.
  if (!platform::file_facts(path)) return std::unexpected(AppError::ffmpeg_missing());

  auto output = platform::run_process(path, {"-version"});
  if (!output) return std::unexpected(to_app_error(output.error()));

  // Both streams are searched as one text, standard output first, so a flag printed on either one
  // is found.
  const std::string text =
      unicode::lossy_utf8(output->stdout_bytes) + unicode::lossy_utf8(output->stderr_bytes);
  // When the text holds both flags, "enable-gpl" is the one reported because it comes first in the
  // list.
  for (std::string_view feature : kBannedFeatures) {
    if (text.find(feature) != std::string::npos) {
      return std::unexpected(AppError::ffmpeg_invalid(fmt::format(
          "Bundled ffmpeg has banned build feature '{}'. Expected LGPL build (no GPL/nonfree "
          "flags).",
          feature)));
    }
  }
  log::info("korvel_lib::ffmpeg", "FFmpeg LGPL build verified", {{"path", path}});
  return {};
}

}  // namespace korvel
