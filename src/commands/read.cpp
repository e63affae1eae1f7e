#include "commands/read.hpp"

#include "io_error.hpp"
#include "json_optional.hpp"
#include "pipeline/buffered_reader.hpp"
#include "pipeline/movie_header.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "platform/no_follow.hpp"
#include "text/path_parts.hpp"

namespace korvel {

ReadRecord ReadRecord::error_only(const std::string& path, const AppError& error) {
  ReadRecord r;
  r.path = path;
  r.file_name = path_file_name(path);
  r.error = error.message();
  return r;
}

nlohmann::ordered_json ReadRecord::to_json() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Every key is new, so each goes on at the end without a search for it among the others.
  auto& object = j.get_ref<nlohmann::ordered_json::object_t&>();
  using Members = nlohmann::ordered_json::object_t::Container;
  auto& members = static_cast<Members&>(object);
  nlohmann::ordered_json tags = fields.to_json();
  auto& tag_members = static_cast<Members&>(tags.get_ref<nlohmann::ordered_json::object_t&>());
  members.reserve(8 + tag_members.size());
  members.emplace_back("path", path);
  members.emplace_back("file_name", file_name);
  members.emplace_back("file_size", file_size);
  members.emplace_back("modified_ms", modified_ms);
  members.emplace_back("duration_ms", or_null(duration_ms));
  members.emplace_back("width", or_null(width));
  members.emplace_back("height", or_null(height));
  for (auto& [key, value] : tag_members) members.emplace_back(key, std::move(value));
  members.emplace_back("error", or_null(error));
  return j;
}

namespace {

// One file, opened once (or not, when the open failed): its facts, tags and movie header all
// come from that open file.
Result<ReadRecord> read_file(const std::string& path,
                             const platform::OsResult<platform::File>& file) {
  // The system would read such a path only up to the NUL, and so another file.
  if (platform::has_nul(path)) {
    return std::unexpected(AppError::io_text("Đường dẫn chứa ký tự NUL, không đọc được"));
  }
  auto facts = file ? platform::file_facts(*file) : platform::file_facts(path);
  if (!facts) return std::unexpected(to_app_error(facts.error()));

  ReadRecord record;
  record.path = path;
  record.file_name = path_file_name(path);
  record.file_size = facts->size;
  record.modified_ms = facts->modified_ms;
  if (!file) {
    record.error = record.file_size > kMaxTagFileSize
                       ? AppError::file_too_large(record.file_size).message()
                       : to_app_error(file.error()).message();
    return record;
  }

  // Tags: only the boxes on the way to udta and udta itself are read, never the media. The
  // movie header's walk then finds the same boxes in what the tag walk fetched.
  const ReadAheadFile source(*file, record.file_size);
  if (record.file_size > kMaxTagFileSize) {
    record.error = AppError::file_too_large(record.file_size).message();
  } else if (auto tags = read_tags_from_file(source); !tags) {
    record.error = AppError::from(tags.error()).message();
  } else {
    record.fields = std::move(*tags);
  }

  // Movie header: a failure here leaves the three values null and reports nothing.
  BufferedReader in(source);
  if (auto movie = read_movie_header(in)) {
    record.duration_ms = movie->duration_ms;
    record.width = movie->width;
    record.height = movie->height;
  }
  return record;
}

}  // namespace

Result<ReadRecord> read_one_file(const std::string& path) {
  return read_file(path, platform::File::open_read(path));
}

nlohmann::ordered_json korvel_read_metadata(const std::vector<std::string>& paths,
                                            TrustedRoots& roots) {
  auto records = nlohmann::ordered_json::array();
  for (const auto& path : paths) {
    // One open serves the listing and the whole read.
    const auto file = platform::File::open_read(path);
    if (file) {
      roots.add(*file, path);
    } else {
      roots.add(path);
    }
    auto record = read_file(path, file);
    records.push_back(record ? record->to_json()
                             : ReadRecord::error_only(path, record.error()).to_json());
  }
  return records;
}

void korvel_trust_paths(const std::vector<std::string>& paths, TrustedRoots& roots) {
  for (const auto& path : paths) roots.add(path);
}

}  // namespace korvel
