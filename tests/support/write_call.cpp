/*
 * Runs the write command from a test and blocks until it answers, recording the events it emits.
 * write_and_wait turns the command's callback into a future. WriteCall bundles the runtime,
 * trusted roots, event sink and app handle that every call needs.
 */
#include "support/write_call.hpp"

#include <future>

namespace korvel::test {

bool RecordedEvents::emit(std::string_view event, std::string payload) {
  // emit may be called from other threads, so emit and events lock the same mutex. events hands
  // back a copy. parse throws on a payload that is not JSON.
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), nlohmann::ordered_json::parse(payload));
  return true;
}

std::vector<std::pair<std::string, nlohmann::ordered_json>> RecordedEvents::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

Result<nlohmann::ordered_json> write_and_wait(std::vector<MetadataEdit> edits, bool keep_backup,
                                              std::optional<std::uint64_t> max_concurrency,
                                              const TrustedRoots& roots, const AppHandle& app,
                                              Runtime& runtime) {
  std::promise<Result<nlohmann::ordered_json>> answered;
  auto answer = answered.get_future();
  // The callback holds the promise by reference, and answer.get() keeps this frame alive until it
  // runs. A second call to the callback would make set_value throw.
  korvel_write_metadata(std::move(edits), keep_backup, max_concurrency, roots, app, runtime,
                        [&answered](Result<nlohmann::ordered_json> result) {
                          answered.set_value(std::move(result));
                        });
  return answer.get();
}

Result<nlohmann::ordered_json> WriteCall::write(std::vector<MetadataEdit> edits, bool keep_backup) {
  return write_and_wait(std::move(edits), keep_backup, max_concurrency, roots, app, runtime);
}

nlohmann::ordered_json WriteCall::write_one(MetadataEdit edit, bool keep_backup) {
  std::vector<MetadataEdit> edits;
  edits.push_back(std::move(edit));
  auto answer = write(std::move(edits), keep_backup);
  if (!answer) return answer.error().to_json();
  // A call with one edit normally answers an array with one result, and that element is unwrapped.
  // Any other shape is returned whole.
  return answer->size() == 1 ? (*answer)[0] : *answer;
}

MetadataEdit title_edit(const std::string& path, const std::string& title) {
  MetadataEdit edit;
  edit.path = path;
  edit.set.title = title;
  return edit;
}

}  // namespace korvel::test
