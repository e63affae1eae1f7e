#pragma once
// Replacing a file by a new one made from a plan: ranges of the old file and new bytes, in
// order. The new file is written under a temporary name beside the old one and flushed, every
// handle on the old file is closed (a system may refuse to replace a file that is open), the new
// one is renamed over the old one, and the folder is flushed so that the rename lasts. A crash
// at any moment leaves the old file or the whole new one under its name.
//
// The tag rewrite in place, the relayout and the restore from a backup differ only in the plan
// they hand to replace_file; the remux, whose new file FFmpeg writes, shares its last steps.

#include <chrono>
#include <string>
#include <string_view>

#include "error.hpp"
#include "pipeline/file_plan.hpp"
#include "platform/file.hpp"

namespace korvel {

// Writes the plan's new file from `old` and puts it in place of the file at path. Answers the
// moment the new file stood under path (the folder's flush comes after). On any failure the
// temporary file is gone again and the file at path is as it was:
// - a failed read of the old file: "Đọc tệp thất bại: {}" with the system error;
// - a failed creation, write or flush of the new file: "Ghi tệp tạm thất bại: {}";
// - a failed rename: "Hoàn tất ghi tệp thất bại: {}".
FileResult<std::chrono::steady_clock::time_point> replace_file(const std::string& path,
                                                               platform::File old,
                                                               const FilePlan& plan);

// The last steps of replace_file, for a new file someone else wrote and flushed at temp (the
// remux): renames it over the file at path and flushes the folder. A failed rename removes temp
// and gives "Hoàn tất ghi tệp thất bại: {}".
FileResult<std::chrono::steady_clock::time_point> put_in_place(const std::string& temp,
                                                               const std::string& path);

// "{folder}/{file_name}.{prefix}-{pid}-{nanos}-{counter}.tmp", the temporary name of a file
// written to stand in for the one at path (prefix "korvel-write" here, "korvel-normalize" for
// the remux); creates nothing. The counter is the process's, raised by every name.
std::string temp_path_for(std::string_view path, std::string_view prefix);

// The failure of a read of the file a writer replaces (an Io error), as replace_file reports it.
FileError replaced_file_read_failed(const FileError& error);

}  // namespace korvel
