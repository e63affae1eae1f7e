// A write that is killed at any moment must leave every file either exactly as it was or
// carrying the new tags with all its streams; the next write sweeps what the killed one left.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/read.hpp"
#include "support/boxes.hpp"
#include "support/driver.hpp"
#include "support/folder.hpp"
#include "support/media.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::TempDir;

std::string calls_for(const std::vector<std::string>& paths, const std::string& folder,
                      const std::string& title) {
  Json edits = Json::array();
  for (const auto& p : paths) edits.push_back({{"path", p}, {"set", {{"title", title}}}});
  return test::call_line("korvel_trust_paths", {{"paths", {folder}}}) + "\n" +
         test::call_line("korvel_write_metadata", {{"edits", edits}, {"maxConcurrency", 4}}) + "\n";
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

  const std::string calls = dir.file("calls.jsonl");
  auto fresh_work = [&] {
    fs::remove_all(work);
    fs::copy(originals, work);
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(work + "/" + n);
    test::write_file(calls, calls_for(paths, work, "new"));
    return paths;
  };
  // One whole batch, timed: the kills fall at random moments inside the time a batch takes on
  // this machine now, measured again after every round, so a slow or busy machine gets later
  // kills and a fast one earlier ones.
  using Clock = std::chrono::steady_clock;
  auto run_whole_batch = [&] {
    const auto started = Clock::now();
    test::Driver driver({.input_file = calls, .discard_output = true});
    EXPECT_EQ(driver.wait(), 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  };
  fresh_work();
  auto batch = run_whole_batch();

  std::mt19937 random(20261216);
  // A kill counts when it stopped the batch while it was writing: the process was still
  // running, and the folder shows work begun but not finished (a file already new, or a backup
  // or temporary file left). About one kill in six lands; the rounds go on until enough did.
  constexpr int kWantedKills = 10;
  int landed = 0;
  int round = 0;
  for (; landed < kWantedKills && round < 400; ++round) {
    const std::vector<std::string> paths = fresh_work();
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<std::int64_t>(
        0, std::max<std::int64_t>(batch.count(), 1))(random));
    test::Driver driver({.input_file = calls, .discard_output = true});
    ASSERT_TRUE(driver.started());
    std::this_thread::sleep_for(delay);
    driver.kill();
    const int status = driver.wait();

    int changed = 0;
    for (const auto& n : names) {
      const std::string path = work + "/" + n;
      const std::string now = test::read_file(path);
      if (now == test::read_file(originals + "/" + n)) continue;
      ++changed;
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
    bool leftovers = false;
    for (const std::string& name : test::names_in(work)) {
      if (name.find(".korvel") != std::string::npos) leftovers = true;
    }
    if (WIFSIGNALED(status) && (leftovers || (changed > 0 && changed < kFiles))) ++landed;

    // The next write finishes the job and sweeps the temporary files the killed one left.
    batch = run_whole_batch();
    for (const std::string& name : test::names_in(work)) {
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
  EXPECT_EQ(landed, kWantedKills) << "after " << round << " rounds";
  RecordProperty("rounds", round);
}

}  // namespace
}  // namespace korvel
