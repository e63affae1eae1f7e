// A write that is killed at any moment must leave every file either exactly as it was or
// carrying the new tags with all its streams; the next write sweeps what the killed one left.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/read.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"

extern char** environ;

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::TempDir;

// Starts korvel-invoke with `input` as its standard input; answers its process id.
pid_t start_invoke(const std::string& input_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = std::string(KORVEL_BIN_DIR) + "/korvel-invoke";
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string calls_for(const std::vector<std::string>& paths, const std::string& folder,
                      const std::string& title) {
  Json edits = Json::array();
  for (const auto& p : paths) edits.push_back({{"path", p}, {"set", {{"title", title}}}});
  return Json{{"cmd", "korvel_trust_paths"}, {"args", {{"paths", {folder}}}}}.dump() + "\n" +
         Json{{"cmd", "korvel_write_metadata"},
              {"args", {{"edits", edits}, {"maxConcurrency", 4}}}}
             .dump() +
         "\n";
}

TEST(WriteCrash, KilledWritesLeaveEveryFileWholeOldOrNew) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const std::string originals = dir.file("originals");
  const std::string work = dir.file("work");
  fs::create_directories(originals);
  constexpr int kFiles = 6;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "clip" + std::to_string(i) + ".mp4";
    // Cameras write moov after mdat; that file takes the direct rewrite.
    ASSERT_TRUE(test::make_clip(originals + "/" + name,
                                {.seconds = 2, .faststart = false, .tags = {{"title", "old"}}})
                    .has_value());
    names.push_back(name);
  }
  auto reference = test::ffprobe_streams(originals + "/" + names[0]);
  ASSERT_TRUE(reference.has_value()) << reference.error();

  std::mt19937 random(20261216);
  int killed_midway = 0;
  for (int round = 0; round < 25; ++round) {
    fs::remove_all(work);
    fs::copy(originals, work);
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(work + "/" + n);
    test::write_file(dir.file("calls.jsonl"), calls_for(paths, work, "new"));

    pid_t pid = start_invoke(dir.file("calls.jsonl"));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++killed_midway;

    for (const auto& n : names) {
      const std::string path = work + "/" + n;
      const std::string now = test::read_file(path);
      if (now == test::read_file(originals + "/" + n)) continue;
      auto record = read_one_file(path);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->fields.title, "new") << "round " << round << ": " << n << " is neither";
      auto streams = test::ffprobe_streams(path);
      ASSERT_TRUE(streams.has_value()) << n << ": " << streams.error();
      ASSERT_EQ(streams->size(), reference->size());
      for (std::size_t s = 0; s < streams->size(); ++s) {
        EXPECT_EQ((*streams)[s].codec_name, (*reference)[s].codec_name);
        EXPECT_EQ((*streams)[s].decoded_frames, (*reference)[s].decoded_frames);
      }
    }

    // The next write finishes the job and sweeps the temporary files the killed one left.
    auto out = std::system(("\"" + std::string(KORVEL_BIN_DIR) + "/korvel-invoke\" < \"" +
                            dir.file("calls.jsonl") + "\" > /dev/null")
                               .c_str());
    ASSERT_EQ(out, 0);
    for (const auto& entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".korvel-write-"), std::string::npos) << name;
      EXPECT_EQ(name.find(".korvel-normalize-"), std::string::npos) << name;
    }
    for (const auto& p : paths) {
      auto record = read_one_file(p);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->fields.title, "new");
    }
  }
  // The kills must land while work was going on, or the test shows nothing.
  EXPECT_GT(killed_midway, 10);
}

}  // namespace
}  // namespace korvel
