#pragma once
// The update of one file: name checks, the checks of the edit and of the file, copy, backup,
// rewrite with verification, restore, remux, retry, sidecar record and rename. Never fails as a
// call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/inspect_layout.hpp"
#include "error.hpp"
#include "paths.hpp"
#include "pipeline/fields.hpp"
#include "pipeline/relayout_write.hpp"
#include "pipeline/stage3_write.hpp"

namespace korvel {

enum class WriteStatus { Ok, Fallback, Failed };
enum class FallbackLevel { None, L1, L3 };

struct WriteResult {
  std::string path;
  std::optional<std::string> final_path;
  WriteStatus status = WriteStatus::Failed;
  FallbackLevel fallback_level = FallbackLevel::None;
  bool normalized = false;
  std::optional<std::uint64_t> normalize_duration_ms;
  std::optional<std::string> sidecar_path;
  std::optional<std::string> backup_path;
  std::optional<std::string> error;

  // The nine keys in order, enums as text, absent values as null.
  nlohmann::ordered_json to_json() const;
};

std::string_view to_text(WriteStatus status);
std::string_view to_text(FallbackLevel level);

WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup);

// The steps of an update that read and write the tags, and the pause before the retry; tests
// replace them to steer an update down one of its paths.
struct WriteSteps {
  std::function<Result<InspectRecord>(const std::string&)> inspect = inspect_file;
  std::function<FileResult<RewriteReport>(const MetadataEdit&)> rewrite = rewrite_tags;
  std::function<FileResult<VerifyReport>(const MetadataEdit&)> verify = verify_written;
  std::function<std::expected<RelayoutReport, RelayoutError>(const MetadataEdit&)> relayout =
      rewrite_with_relayout;
  std::chrono::milliseconds retry_pause{50};
};
WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup,
                           const WriteSteps& steps);

// The file the trust check approved for an edit: its canonical path as the check resolved it
// (a link the user had is followed there, once), and the trusted paths the update confirms the
// file against when it opens it. The update writes that file or none: a link put in place of
// the file or of one of its folders since the check fails the file with its reason.
struct ApprovedFile {
  std::string path;
  const TrustedRoots& roots;
};
WriteResult write_one_file(MetadataEdit edit, const std::string& ffmpeg_path, bool keep_backup,
                           const ApprovedFile& approved);

// "{stem}{suffix}.{ext}" beside the input file ("-edited" for an empty suffix), before
// unique_path picks a free name.
std::string copy_path_for(const std::string& input_path, const std::string& suffix);

// "{folder}/{file_name}.korvel.bak" of the working file; a name too long for that has its short
// form (text/name_limit.hpp) before the tail.
std::string backup_path_for(const std::string& working_path);

// Deletes the leftover "{file_name}.korvel-write-*.tmp" and "{file_name}.korvel-normalize-*.tmp"
// files of earlier updates of the same file, under its name or its short form, and the sidecar
// record's temporary file. Failures are skipped.
void sweep_stale_temps(const std::string& working_path);

// Gives the working file its new name after a verified write and sets final_path. A rename that
// fails keeps the old name and logs a warning; the result stays a success.
void apply_rename(WriteResult& result, const std::string& input_path,
                  const std::string& working_path, const std::optional<std::string>& rename_to);

}  // namespace korvel
