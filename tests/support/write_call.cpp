#include "support/write_call.hpp"

namespace korvel::test {

bool RecordedEvents::emit(std::string_view event, std::string payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), nlohmann::ordered_json::parse(payload));
  return true;
}

std::vector<std::pair<std::string, nlohmann::ordered_json>> RecordedEvents::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

Result<nlohmann::ordered_json> WriteCall::write(std::vector<MetadataEdit> edits, bool keep_backup) {
  return korvel_write_metadata(std::move(edits), keep_backup, max_concurrency, roots, app, runtime);
}

nlohmann::ordered_json WriteCall::write_one(MetadataEdit edit, bool keep_backup) {
  std::vector<MetadataEdit> edits;
  edits.push_back(std::move(edit));
  auto answer = write(std::move(edits), keep_backup);
  if (!answer) return answer.error().to_json();
  return answer->size() == 1 ? (*answer)[0] : *answer;
}

MetadataEdit title_edit(const std::string& path, const std::string& title) {
  MetadataEdit edit;
  edit.path = path;
  edit.set.title = title;
  return edit;
}

}  // namespace korvel::test
