#pragma once
// The sidecar record: the edit, as JSON beside the file, when its tags could not be embedded.

#include <cstdint>
#include <string>

#include "error.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

// "{folder}/{file_name}.korvel.json" of the working file, under the short form of a name too
// long for it and its ".tmp".
std::string sidecar_path_for(const std::string& working_path);

// The record's text: schema_version 2, embedded false, the time, and the edit in its written
// form, pretty-printed with no newline at the end.
std::string sidecar_record_text(const MetadataEdit& working_edit, std::uint64_t written_at_ms);

// Milliseconds since 1970 of the system clock; 0 before 1970.
std::uint64_t system_time_ms();

// Writes the record of the working edit beside its file: "{path}.tmp" first, flushed, then
// renamed over the sidecar. Answers the sidecar's path. Fails with "Tệp gốc không tồn tại: {}"
// when the working file is gone, and with an "io" error when the write or the rename fails
// (the temporary file then stays).
Result<std::string> write_sidecar(const MetadataEdit& working_edit,
                                  const std::string& working_path);

}  // namespace korvel
