#include "commands/normalize.hpp"

#include <chrono>

#include "pipeline/stage3_write.hpp"
#include "pipeline/track_summary.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "platform/process.hpp"

namespace korvel {

namespace {

// FFmpeg reads "name:rest" as a protocol and "-name" as an option; a path that begins with a
// slash is neither, so a relative one gets "./" in front.
std::string as_ffmpeg_file(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return "./" + path;
}

std::optional<NormalizedFile> discard(const std::string& temp_path) {
  (void)platform::remove_file(temp_path);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> normalize_arguments(const std::string& input, const std::string& output) {
  return {"-y",   "-hide_banner",  "-loglevel", "error", "-i",  as_ffmpeg_file(input), "-c",
          "copy", "-map_metadata", "0",         "-f",    "mp4", as_ffmpeg_file(output)};
}

std::optional<NormalizedFile> normalize_file(const std::string& working_path,
                                             const std::string& ffmpeg_path) {
  const std::string temp_path = temp_path_for(working_path, "korvel-normalize");
  if (!platform::file_facts(working_path)) return std::nullopt;
  if (!platform::file_facts(ffmpeg_path)) return std::nullopt;
  // The tracks the output must keep; a source whose tracks cannot be read cannot be checked.
  auto source = read_movie_summary(working_path);
  if (!source) return std::nullopt;

  const auto started = std::chrono::steady_clock::now();
  auto run = platform::run_process(ffmpeg_path, normalize_arguments(working_path, temp_path));
  if (!run) return std::nullopt;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);

  if (run->exit_status != 0 || run->signalled) return discard(temp_path);
  auto facts = platform::file_facts(temp_path);
  if (!facts) return std::nullopt;
  if (facts->size == 0) return discard(temp_path);

  auto output = read_movie_summary(temp_path);
  if (!output || !same_tracks(*source, *output)) return discard(temp_path);
  // It will replace the working file: it must be on disk before the rename.
  if (!platform::sync_file(temp_path)) return discard(temp_path);
  return NormalizedFile{temp_path, static_cast<std::uint64_t>(elapsed.count())};
}

}  // namespace korvel
