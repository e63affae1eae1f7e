// Edits no file can take and files that hold no movie, through the driver as the front end
// sends them: each such file fails with its reason before anything is copied or backed up, and
// a movie the update cannot write says why it went to the sidecar.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/boxes.hpp"
#include "support/driver.hpp"
#include "support/folder.hpp"
#include "support/media.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::Bytes;
using test::names_in;
using test::TempDir;

// The answer of one write call made through korvel-invoke after trusting `folder`.
Json write_through_driver(const std::string& folder, const Json& edits) {
  const test::DriverRun run =
      test::run_driver({test::call_line("korvel_trust_paths", {{"paths", {folder}}}),
                        test::call_line("korvel_write_metadata", {{"edits", edits}})});
  EXPECT_FALSE(run.lines.empty());
  if (run.lines.empty()) return {};
  const Json& answer = run.lines.back();
  EXPECT_TRUE(answer.contains("ok")) << answer.dump();
  return answer["ok"];
}

TEST(WriteRefusals, EditsNoFileCanHoldAndFilesWithoutAMovieFailUntouched) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const std::string folder = dir.file("clips");
  fs::create_directories(folder);
  ASSERT_TRUE(test::make_clip(dir.file("seed.mp4"),
                              {.seconds = 1, .faststart = false, .tags = {{"title", "Cũ"}}}));
  const Bytes seed = test::read_file(dir.file("seed.mp4"));

  Json many_tags = Json::array();
  for (int i = 0; i < 65; ++i) many_tags.push_back("t" + std::to_string(i));
  struct Case {
    std::string name;
    Bytes bytes;
    Json set;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"rating.mp4", seed, {{"rating", 7}}, "Đánh giá phải từ 0 đến 5 sao, nhận được 7"},
      {"long.mp4", seed, {{"title", std::string(4097, 'x')}}, "Trường 'title' vượt quá 4096 byte"},
      {"tags.mp4", seed, {{"tags", many_tags}}, "Có quá nhiều thẻ (tối đa 64), nhận được 65"},
      {"semicolon.mp4",
       seed,
       {{"tags", {"a", "b;c"}}},
       "Thẻ thứ 2 chứa dấu ';' dùng để ngăn cách các thẻ"},
      {"empty.mp4", "", {{"title", "x"}}, "Tệp rỗng (0 byte), không có video để ghi thẻ"},
      {"notes.mp4",
       "just some text\n",
       {{"title", "x"}},
       "Tệp không chứa video MP4 (không có hộp moov)"},
      {"cut.mp4",
       seed.substr(0, seed.size() / 2),
       {{"title", "x"}},
       "Tệp không chứa video MP4 (không có hộp moov)"},
  };
  Json edits = Json::array();
  std::vector<std::string> expected_names;
  for (const Case& c : cases) {
    test::write_file(folder + "/" + c.name, c.bytes);
    edits.push_back({{"path", folder + "/" + c.name}, {"set", c.set}});
    expected_names.push_back(c.name);
  }
  std::sort(expected_names.begin(), expected_names.end());

  const Json answer = write_through_driver(folder, edits);
  ASSERT_EQ(answer.size(), cases.size()) << answer.dump();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(answer[i]["status"], "Failed") << answer[i].dump();
    EXPECT_EQ(answer[i]["error"], cases[i].error);
    EXPECT_TRUE(answer[i]["backup_path"].is_null());
    EXPECT_TRUE(answer[i]["sidecar_path"].is_null());
    EXPECT_TRUE(test::read_file(folder + "/" + cases[i].name) == cases[i].bytes);
  }
  // No copy, backup, sidecar or temporary file anywhere.
  EXPECT_EQ(names_in(folder), expected_names);
}

// What is not a regular file holds no movie, and gets no backup, copy or record beside it:
// the write fails at once, in copy mode too.
TEST(WriteRefusals, FilesThatAreNotRegularFailBeforeAnythingIsMadeBesideThem) {
  TempDir dir;
  const std::string folder = dir.file("clips");
  fs::create_directories(folder);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = folder + "/socket.mp4";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::mkfifo((folder + "/fifo.mp4").c_str(), 0644), 0);

  struct Case {
    std::string name;
    bool copy;
  };
  const Case cases[] = {
      {"socket.mp4", false}, {"socket.mp4", true}, {"fifo.mp4", false}, {"fifo.mp4", true}};
  Json edits = Json::array();
  for (const Case& c : cases) {
    Json edit = {{"path", folder + "/" + c.name}, {"set", {{"title", "x"}}}};
    if (c.copy) edit["output"] = {{"kind", "copy"}, {"suffix", ""}};
    edits.push_back(edit);
  }
  // Two texts for each file, so that repeated paths are not dropped.
  edits[1]["path"] = folder + "/./socket.mp4";
  edits[3]["path"] = folder + "/./fifo.mp4";

  const Json answer = write_through_driver(folder, edits);
  ::close(listening);
  ASSERT_EQ(answer.size(), std::size(cases)) << answer.dump();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(edits[i]["path"].get<std::string>());
    EXPECT_EQ(answer[i]["status"], "Failed") << answer[i].dump();
    EXPECT_EQ(answer[i]["error"],
              "Không phải tệp thông thường (socket, FIFO hay thiết bị), không ghi thẻ được: " +
                  edits[i]["path"].get<std::string>());
    EXPECT_TRUE(answer[i]["backup_path"].is_null());
  }
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"fifo.mp4", "socket.mp4"}));
}

// A movie the update cannot write keeps its edit in the sidecar, and the result says why.
TEST(WriteRefusals, DamagedMovieGoesToTheSidecarWithItsReason) {
  TempDir dir;
  const std::string folder = dir.file("clips");
  fs::create_directories(folder);
  // Its moov claims to run past the end of the file.
  const Bytes damaged =
      test::concat({test::box("ftyp", "isom" + test::u32(0)), test::box("mdat", "media"),
                    test::raw_box(4096, "moov", test::box("udta", ""))});
  test::write_file(folder + "/clip.mp4", damaged);
  const Json answer = write_through_driver(
      folder, Json::array({{{"path", folder + "/clip.mp4"}, {"set", {{"title", "x"}}}}}));
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["status"], "Fallback") << answer.dump();
  EXPECT_EQ(answer[0]["fallback_level"], "L3");
  ASSERT_TRUE(answer[0]["error"].is_string()) << answer.dump();
  EXPECT_FALSE(answer[0]["error"].get<std::string>().empty());
  EXPECT_EQ(answer[0]["sidecar_path"], folder + "/clip.mp4.korvel.json");
  EXPECT_TRUE(test::read_file(folder + "/clip.mp4") == damaged);
}

}  // namespace
}  // namespace korvel
