#pragma once
// The write command as the shell runs it, for tests that go through the whole write path: a
// trusted list, events recorded, and the resource folder of the test programs, so that
// binaries/ffmpeg is found for the remux.
//
//   WriteCall call;
//   call.roots.add(dir.path());
//   auto answer = call.write({title_edit(dir.file("clip.mp4"))});

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/write.hpp"
#include "paths.hpp"
#include "pipeline/fields.hpp"
#include "runtime.hpp"

namespace korvel::test {

class RecordedEvents : public EventSink {
 public:
  bool emit(std::string_view event, std::string payload) override;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events();

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
};

// The write command's answer, waited for on the calling thread.
Result<nlohmann::ordered_json> write_and_wait(std::vector<MetadataEdit> edits, bool keep_backup,
                                              std::optional<std::uint64_t> max_concurrency,
                                              const TrustedRoots& roots, const AppHandle& app,
                                              Runtime& runtime);

struct WriteCall {
  Runtime runtime;
  TrustedRoots roots;
  std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
  AppHandle app{events, KORVEL_BIN_DIR};
  std::optional<std::uint64_t> max_concurrency;  // the call's maxConcurrency

  Result<nlohmann::ordered_json> write(std::vector<MetadataEdit> edits, bool keep_backup = false);
  // The single result of a call with one edit; a refused call gives its error's JSON instead.
  nlohmann::ordered_json write_one(MetadataEdit edit, bool keep_backup = false);
};

// An edit of path that sets the title.
MetadataEdit title_edit(const std::string& path, const std::string& title = "Tiêu đề mới");

}  // namespace korvel::test
