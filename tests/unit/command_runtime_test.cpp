// How calls meet the runtime: nothing runs before the bundled FFmpeg has been checked, a write
// holds no worker while its files run, each write call has its own limit, and a write task that
// ends abnormally logs through the program's logger.
//
// A stand-in FFmpeg (a shell script in a resource folder of the test's own) blocks until the test
// creates its "go" file, so each test decides when the check or a remux ends: the assertions are
// about order and overlap, never about durations.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/write.hpp"
#include "dispatch.hpp"
#include "logger.hpp"
#include "setup.hpp"
#include "support/boxes.hpp"
#include "support/reply.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Generous: only a broken program waits this long.
constexpr auto kPatience = 120s;

// A resource folder whose binaries/ffmpeg is a script: `-version` prints version_text once the
// folder's "go" file exists; any other run appends a line to "runs.log" and waits for "go" too,
// then fails, as a remux that produced nothing.
class StandInFfmpeg {
 public:
  explicit StandInFfmpeg(const std::string& version_text = "configuration: --enable-shared") {
    fs::create_directories(dir_.file("binaries"));
    std::ofstream script(dir_.file("binaries/ffmpeg"));
    script << "#!/bin/sh\n"
           << "here=$(dirname \"$0\")/..\n"
           << "[ \"$1\" = -version ] || echo run >> \"$here/runs.log\"\n"
           << "while [ ! -e \"$here/go\" ]; do sleep 0.02; done\n"
           << "[ \"$1\" = -version ] && { echo 'ffmpeg version 6.1'; echo '" << version_text
           << "'; exit 0; }\n"
           << "exit 1\n";
    script.close();
    fs::permissions(dir_.file("binaries/ffmpeg"), fs::perms::owner_all);
  }

  const std::string& resource_dir() const { return dir_.path(); }
  void go() const { test::write_file(dir_.file("go"), ""); }
  std::size_t runs() const {
    std::ifstream log(dir_.file("runs.log"));
    std::size_t lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }

 private:
  test::TempDir dir_;
};

using test::AwaitedReply;

// A reply that also notes, in a list the test shares, the order in which the replies came.
class OrderedReply : public AwaitedReply {
 public:
  OrderedReply(std::shared_ptr<std::vector<std::string>> order, std::string name)
      : order_(std::move(order)), name_(std::move(name)) {}

 private:
  void on_answer() override {
    static std::mutex order_mutex;
    std::lock_guard lock(order_mutex);
    order_->push_back(name_);
  }

  std::shared_ptr<std::vector<std::string>> order_;
  std::string name_;
};

struct Program {
  explicit Program(const std::string& resource_dir, std::size_t workers = 0)
      : runtime(workers), app{std::make_shared<test::RecordedEvents>(), resource_dir} {}

  Runtime runtime;
  std::shared_ptr<TrustedRoots> roots = std::make_shared<TrustedRoots>();
  AppHandle app;
  Dispatcher dispatcher{roots, app, runtime, Dispatcher::Start::kHeld};

  std::shared_ptr<AwaitedReply> call(
      const std::string& command, const Json& args,
      std::shared_ptr<AwaitedReply> reply = std::make_shared<AwaitedReply>()) {
    EXPECT_TRUE(dispatcher.invoke_handler(command, args.dump(), reply));
    return reply;
  }
};

// A movie whose layout the native relayout refuses (a fragment after moov), so that its write
// goes to FFmpeg's remux.
void write_fragmented_movie(const std::string& path) {
  test::write_file(
      path,
      test::concat({test::box("ftyp", "isom" + test::u32(0)), test::box("mdat", "media"),
                    test::box("moov", {test::box("udta", "")}), test::box("moof", test::u32(0))}));
}

Json edits_of(const std::vector<std::string>& paths) {
  Json edits = Json::array();
  for (const auto& path : paths) edits.push_back({{"path", path}, {"set", {{"title", "Mới"}}}});
  return edits;
}

std::vector<std::string> fragmented_movies(const test::TempDir& dir, const std::string& prefix,
                                           std::size_t count) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    paths.push_back(dir.file(prefix + std::to_string(i) + ".mp4"));
    write_fragmented_movie(paths.back());
  }
  return paths;
}

bool eventually(const std::function<bool()>& holds) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(CommandGate, CallsWaitForTheFfmpegCheckAndAreThenServedInOrder) {
  StandInFfmpeg ffmpeg;
  test::TempDir files;
  // One worker: the held calls start, and so are answered, in the order they came.
  Program program(ffmpeg.resource_dir(), 1);
  on_setup(program.app, program.dispatcher);

  auto order = std::make_shared<std::vector<std::string>>();
  auto trust = program.call("korvel_trust_paths", {{"paths", {files.path()}}},
                            std::make_shared<OrderedReply>(order, "trust"));
  auto read = program.call("korvel_read_metadata", {{"paths", {files.file("none.mp4")}}},
                           std::make_shared<OrderedReply>(order, "read"));
  auto scan = program.call("korvel_scan_folder", {{"root", files.path()}, {"recursive", false}},
                           std::make_shared<OrderedReply>(order, "scan"));
  EXPECT_FALSE(trust->answered_within(300ms)) << "a call was served before FFmpeg was checked";

  ffmpeg.go();
  ASSERT_TRUE(scan->answered_within(kPatience));
  EXPECT_EQ(trust->answer(), (std::pair<std::string, std::string>{"ok", "null"}));
  EXPECT_EQ(read->answer().first, "ok");
  EXPECT_EQ(scan->answer().first, "ok");
  EXPECT_EQ(*order, (std::vector<std::string>{"trust", "read", "scan"}));

  // Once open, a call starts at once.
  auto later = program.call("korvel_trust_paths", {{"paths", Json::array()}});
  EXPECT_TRUE(later->answered_within(kPatience));
}

TEST(CommandGate, WithoutAResourceFolderCallsAreServedAtOnce) {
  Program program("");
  on_setup(program.app, program.dispatcher);
  auto trust = program.call("korvel_trust_paths", {{"paths", Json::array()}});
  ASSERT_TRUE(trust->answered_within(kPatience));
  EXPECT_EQ(trust->answer().first, "ok");
}

// In a child process: the GPL build ends the program, and the call sent before the check ended
// is never answered (its reply would leave a mark beside the stand-in).
TEST(CommandGateDeathTest, ABannedBuildEndsTheProgramWithNoCallAnswered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StandInFfmpeg ffmpeg("configuration: --enable-gpl --enable-libx264");
  const std::string mark = ffmpeg.resource_dir() + "/answered";
  ffmpeg.go();
  EXPECT_EXIT(
      {
        class Marking : public AwaitedReply {
         public:
          explicit Marking(std::string mark) : mark_(std::move(mark)) {}

         private:
          void on_answer() override { test::write_file(mark_, "answered"); }
          std::string mark_;
        };
        Program program(ffmpeg.resource_dir());
        on_setup(program.app, program.dispatcher);
        program.dispatcher.invoke_handler("korvel_trust_paths", R"({"paths":[]})",
                                          std::make_shared<Marking>(mark));
        for (;;) std::this_thread::sleep_for(1s);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE),
      "ffmpeg LGPL assertion failed: .*banned build feature 'enable-gpl'");
  EXPECT_FALSE(fs::exists(mark));
}

TEST(WriteRuntime, WritesWaitingOnTheirFilesHoldNoWorker) {
  StandInFfmpeg ffmpeg;
  test::TempDir files;
  // Two workers, and more write calls than that, each with a file stuck in its remux.
  Program program(ffmpeg.resource_dir(), 2);
  program.dispatcher.open();
  program.call("korvel_trust_paths", {{"paths", {files.path()}}})->answer();

  std::vector<std::shared_ptr<AwaitedReply>> writes;
  for (const auto& path : fragmented_movies(files, "w", 4)) {
    writes.push_back(program.call("korvel_write_metadata", {{"edits", edits_of({path})}}));
  }
  ASSERT_TRUE(eventually([&] { return ffmpeg.runs() == 4; }));

  auto read = program.call("korvel_read_metadata", {{"paths", {files.file("w0.mp4")}}});
  auto inspect = program.call("korvel_inspect_files", {{"paths", {files.file("w1.mp4")}}});
  EXPECT_TRUE(read->answered_within(kPatience));
  EXPECT_TRUE(inspect->answered_within(kPatience));
  for (auto& write : writes) EXPECT_FALSE(write->answered_within(0ms));

  ffmpeg.go();
  for (auto& write : writes) {
    ASSERT_TRUE(write->answered_within(kPatience));
    EXPECT_EQ(Json::parse(write->answer().second).size(), 1u);
  }
}

TEST(WriteRuntime, TwoCallsTogetherRunUpToTheSumOfTheirLimits) {
  StandInFfmpeg ffmpeg;
  test::TempDir files;
  Program program(ffmpeg.resource_dir());
  program.dispatcher.open();
  program.call("korvel_trust_paths", {{"paths", {files.path()}}})->answer();

  const Json first = edits_of(fragmented_movies(files, "a", 12));
  const Json second = edits_of(fragmented_movies(files, "b", 14));
  auto one = program.call("korvel_write_metadata", {{"edits", first}, {"maxConcurrency", 12}});
  auto two = program.call("korvel_write_metadata", {{"edits", second}, {"maxConcurrency", 12}});
  // Every remux waits for "go": 24 at once means both calls run all of their permits together.
  EXPECT_TRUE(eventually([&] { return ffmpeg.runs() >= 24; })) << ffmpeg.runs() << " at once";
  // And no more than that: the two files beyond the second call's limit wait for a permit.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ffmpeg.runs(), 24u);

  ffmpeg.go();
  ASSERT_TRUE(one->answered_within(kPatience));
  ASSERT_TRUE(two->answered_within(kPatience));
  EXPECT_EQ(Json::parse(one->answer().second).size(), 12u);
  EXPECT_EQ(Json::parse(two->answer().second).size(), 14u);
  EXPECT_EQ(ffmpeg.runs() % 26, 0u);  // each file had the same number of remux attempts
}

// A progress event that throws ends the file's task abnormally.
class ThrowingEvents : public EventSink {
 public:
  bool emit(std::string_view, std::string) override { throw std::runtime_error("boom"); }
};

// In a child process with the given KORVEL_LOG, whose standard output goes to standard error
// (which the death test reads): a write whose only task ends abnormally.
void write_with_broken_events(const char* filter, const std::string& movie_dir) {
  ::setenv("NO_COLOR", "1", 1);
  ::setenv(log::kFilterVariable, filter, 1);
  std::fflush(stdout);  // what the test runner printed stays where it was
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  log::install();
  Runtime runtime;
  TrustedRoots roots;
  roots.add(movie_dir);
  AppHandle app{std::make_shared<ThrowingEvents>(), KORVEL_BIN_DIR};
  MetadataEdit edit;
  edit.path = movie_dir + "/clip.mp4";
  edit.set.title = "Mới";
  std::vector<MetadataEdit> edits;
  edits.push_back(std::move(edit));
  auto answer = test::write_and_wait(std::move(edits), false, std::nullopt, roots, app, runtime);
  // The task delivered nothing: its slot gives the missing-result record.
  const bool missing = answer && answer->size() == 1 && (*answer)[0]["path"] == "" &&
                       (*answer)[0]["error"] == "Tác vụ ghi tại vị trí 0 không trả về kết quả";
  std::fflush(stdout);
  std::_Exit(missing ? 0 : 3);
}

TEST(WriteRuntimeDeathTest, AnAbnormalTaskEndIsLoggedThroughTheProgramsLogger) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  test::write_file(
      dir.file("clip.mp4"),
      test::concat({test::box("ftyp", "isom" + test::u32(0)), test::box("mdat", "media"),
                    test::box("moov", {test::box("udta", "")})}));
  // The program's line format: time, level, message; no target, thread or source place.
  EXPECT_EXIT(write_with_broken_events("info", dir.path()), ::testing::ExitedWithCode(0),
              "^[0-9T:.-]+Z ERROR write task panicked \\(index unknown\\): boom\n$");
  // The write command's own target can be turned off like any other.
  EXPECT_EXIT(write_with_broken_events("info,korvel_lib::commands::write=off", dir.path()),
              ::testing::ExitedWithCode(0), "^$");
  // An empty filter logs nothing at all.
  EXPECT_EXIT(write_with_broken_events("", dir.path()), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace korvel
