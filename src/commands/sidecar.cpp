#include "commands/sidecar.hpp"

#include <chrono>

#include "io_error.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "text/name_limit.hpp"
#include "text/path_parts.hpp"

namespace korvel {

std::string sidecar_path_for(const std::string& working_path) {
  // Room is left for the ".tmp" of the record's temporary name.
  return join_path(path_folder(working_path).value_or(""),
                   name_with_fitting_tail(path_name(working_path).value_or(""), ".korvel.json",
                                          /*reserve=*/4));
}

std::string sidecar_record_text(const MetadataEdit& working_edit, std::uint64_t written_at_ms) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["schema_version"] = 2;
  record["embedded"] = false;
  record["written_at_ms"] = written_at_ms;
  record["edit"] = working_edit.to_json();
  return to_pretty_json(record);
}

std::uint64_t system_time_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Result<std::string> write_sidecar(const MetadataEdit& working_edit,
                                  const std::string& working_path) {
  if (!platform::file_facts(working_path)) {
    return std::unexpected(AppError::other("Tệp gốc không tồn tại: " + working_edit.path));
  }
  const std::string sidecar = sidecar_path_for(working_path);
  const std::string temp = sidecar + ".tmp";
  // A record cut short (a full disk) or that cannot take its name leaves no temporary file.
  if (auto written =
          platform::write_whole_file(temp, sidecar_record_text(working_edit, system_time_ms()));
      !written) {
    return std::unexpected(to_app_error(written.error()));
  }
  if (auto moved = platform::rename_over(temp, sidecar); !moved) {
    (void)platform::remove_file(temp);
    return std::unexpected(to_app_error(moved.error()));
  }
  // The record is in place; a folder that cannot be flushed does not undo that.
  (void)platform::sync_folder(path_folder(sidecar).value_or(""));
  return sidecar;
}

}  // namespace korvel
