#include "commands/read.hpp"

#include "json_optional.hpp"
#include "path_parts.hpp"
#include "pipeline/movie_header.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "platform/no_follow.hpp"

namespace korvel {

ReadRecord ReadRecord::error_only(const std::string& path, const AppError& error) {
  ReadRecord r;
  r.path = path;
  r.file_name = path_file_name(path);
  r.error = error.message();
  return r;
}

nlohmann::ordered_json ReadRecord::to_json() const {
  nlohmann::ordered_json j;
  j["path"] = path;
  j["file_name"] = file_name;
  j["file_size"] = file_size;
  j["modified_ms"] = modified_ms;
  j["duration_ms"] = or_null(duration_ms);
  j["width"] = or_null(width);
  j["height"] = or_null(height);
  const nlohmann::ordered_json tags = fields.to_json();
  for (const auto& [key, value] : tags.items()) j[key] = value;
  j["error"] = or_null(error);
  return j;
}

Result<ReadRecord> read_one_file(const std::string& path) {
  // The system would read such a path only up to the NUL, and so another file.
  if (platform::has_nul(path)) {
    return std::unexpected(AppError::io_text("Đường dẫn chứa ký tự NUL, không đọc được"));
  }
  auto facts = platform::file_facts(path);
  if (!facts) return std::unexpected(facts.error());

  ReadRecord record;
  record.path = path;
  record.file_name = path_file_name(path);
  record.file_size = facts->size;
  record.modified_ms = facts->modified_ms;

  // Tags: only the boxes on the way to udta and udta itself are read, never the media.
  auto file = platform::File::open_read(path);
  if (record.file_size > kMaxTagFileSize) {
    record.error = AppError::file_too_large(record.file_size).message();
  } else if (!file) {
    record.error = file.error().message();
  } else if (auto tags = read_tags_from_file(*file, record.file_size); !tags) {
    record.error = tags.error().message();
  } else {
    record.fields = std::move(*tags);
  }

  // Movie header: a failure here leaves the three values null and reports nothing.
  if (file) {
    if (auto movie = read_movie_header(*file, record.file_size)) {
      record.duration_ms = movie->duration_ms;
      record.width = movie->width;
      record.height = movie->height;
    }
  }
  return record;
}

nlohmann::ordered_json korvel_read_metadata(const std::vector<std::string>& paths,
                                            TrustedRoots& roots) {
  auto records = nlohmann::ordered_json::array();
  for (const auto& path : paths) {
    roots.add(path);
    auto record = read_one_file(path);
    records.push_back(record ? record->to_json() : ReadRecord::error_only(path, record.error()).to_json());
  }
  return records;
}

void korvel_trust_paths(const std::vector<std::string>& paths, TrustedRoots& roots) {
  for (const auto& path : paths) roots.add(path);
}

}  // namespace korvel
