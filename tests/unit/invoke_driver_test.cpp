// The dispatcher as the front end meets it, through the test driver: names, argument errors,
// answers and rejections as JSON lines.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/inspect_layout.hpp"
#include "support/boxes.hpp"
#include "support/driver.hpp"
#include "support/folder.hpp"

namespace korvel {
namespace {

using Json = nlohmann::json;
using test::answers_of;
using test::call_line;
using test::TempDir;

// Runs korvel-invoke over the given lines; answers its output lines. With address_space_kib the
// driver runs under that limit of its address space (RLIMIT_AS).
std::vector<Json> invoke(const std::vector<std::string>& lines,
                         std::optional<std::uint64_t> address_space_kib = std::nullopt) {
  test::DriverRun run = test::run_driver(lines, {.address_space_kib = address_space_kib});
  EXPECT_EQ(run.status, 0);
  return run.lines;
}

Json call(const std::string& cmd, const Json& args) {
  auto lines = invoke({call_line(cmd, args)});
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? Json() : lines.back();
}

TEST(Dispatcher, UnknownNamesAreNotFound) {
  for (const char* name : {"korvel_Scan_folder", "korvel_scan_folder ", "nope", ""}) {
    EXPECT_EQ(call(name, Json::object()),
              (Json{{"err", std::string("Command ") + name + " not found"}}));
  }
}

TEST(Dispatcher, ArgumentErrorsUseTheShellText) {
  struct Case {
    const char* cmd;
    Json args;
    const char* text;
  };
  const Case cases[] = {
      {"korvel_read_metadata", Json::object(),
       "invalid args `paths` for command `korvel_read_metadata`: command korvel_read_metadata "
       "missing required key paths"},
      {"korvel_trust_paths",
       {{"paths", "a.mp4"}},
       "invalid args `paths` for command `korvel_trust_paths`: invalid type: string \"a.mp4\", "
       "expected a sequence"},
      {"korvel_inspect_files",
       {{"paths", {1}}},
       "invalid args `paths` for command `korvel_inspect_files`: invalid type: integer `1`, "
       "expected a string"},
      {"korvel_scan_folder",
       {{"root", "/tmp"}},
       "invalid args `recursive` for command `korvel_scan_folder`: command korvel_scan_folder "
       "missing required key recursive"},
      {"korvel_write_metadata",
       {{"edits", Json::array()}, {"maxConcurrency", 4.0}},
       "invalid args `maxConcurrency` for command `korvel_write_metadata`: invalid type: "
       "floating point `4.0`, expected usize"},
      {"korvel_write_metadata",
       {{"edits", Json::array()}, {"maxConcurrency", -1}},
       "invalid args `maxConcurrency` for command `korvel_write_metadata`: invalid value: "
       "integer `-1`, expected usize"},
      {"korvel_write_metadata",
       {{"edits", {Json::object()}}},
       "invalid args `edits` for command `korvel_write_metadata`: missing field `path`"},
      {"korvel_write_metadata",
       {{"edits", nullptr}},
       "invalid args `edits` for command `korvel_write_metadata`: invalid type: null, expected a "
       "sequence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.cmd, c.args), (Json{{"err", c.text}})) << c.cmd << " " << c.args.dump();
  }
}

TEST(Dispatcher, AnswersAndAppErrorRejections) {
  TempDir dir;
  EXPECT_EQ(call("korvel_trust_paths", {{"paths", {dir.path(), dir.file("missing")}}}),
            (Json{{"ok", nullptr}}));
  EXPECT_EQ(call("korvel_read_metadata", {{"paths", Json::array()}}),
            (Json{{"ok", Json::array()}}));
  EXPECT_EQ(
      call("korvel_scan_folder", {{"root", dir.file("missing")}, {"recursive", true}}),
      (Json{{"err",
             {{"kind", "other"}, {"message", "Thư mục không tồn tại: " + dir.file("missing")}}}}));
  // Nothing trusted in this process yet: the write is refused before any file is touched.
  test::write_file(dir.file("a.mp4"), "x");
  EXPECT_EQ(call("korvel_write_metadata", {{"edits", {{{"path", dir.file("a.mp4")}}}}}),
            (Json{{"err",
                   {{"kind", "other"},
                    {"message", "Chưa có thư mục nào được mở. Vui lòng mở thư mục trước."}}}}));
  EXPECT_EQ(test::read_file(dir.file("a.mp4")), "x");
}

TEST(Dispatcher, CallsOfOneRunShareTheTrustedPaths) {
  TempDir dir;
  test::write_file(dir.file("a.mp4"), "x");
  auto lines = invoke({
      call_line("korvel_read_metadata", {{"paths", {dir.file("a.mp4")}}}),
      call_line("korvel_write_metadata", {{"edits", {{{"path", dir.file("missing.mp4")}}}}}),
  });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["ok"][0]["path"], dir.file("a.mp4"));
  EXPECT_EQ(lines[1]["err"]["message"], "Đường dẫn không hợp lệ");
}

TEST(Dispatcher, HostileCallTextIsRefusedCleanly) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto lines = invoke(
      {"{\"cmd\": \"korvel_read_metadata\", \"args\": {\"paths\": " + deep + "}}", "not json"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].contains("err"));
  EXPECT_TRUE(lines[1].contains("err"));
}

// The system reads a path only up to a NUL, so a path text holding one names no file at all:
// it is listed nowhere, read as an error of its own and never written, whatever file its
// first part names.
TEST(Dispatcher, PathsWithANulNameNoFile) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.file("open"));
  fs::create_directories(dir.file("outside"));
  const std::string clip = dir.file("open/a.mp4");
  test::write_file(clip, test::mp4_with_udta({test::mdir_meta({})}));
  test::write_file(dir.file("outside/x.mp4"), "outside");
  const std::string nul(1, '\0');
  const std::string escaping = clip + nul + "/../../outside/x.mp4";
  const Json refused = {{"kind", "other"}, {"message", "Đường dẫn không hợp lệ"}};
  const Json nothing_open = {
      {"kind", "other"}, {"message", "Chưa có thư mục nào được mở. Vui lòng mở thư mục trước."}};
  struct Case {
    std::string line;
    Json answer;  // its "ok" or "err" value; for a read, the first record's error
  };
  const Case cases[] = {
      // Trusting it lists nothing, not even the file before the NUL.
      {call_line("korvel_trust_paths", {{"paths", {clip + nul + "x"}}}), nullptr},
      {call_line("korvel_write_metadata", {{"edits", {{{"path", clip}}}}}), nothing_open},
      {call_line("korvel_trust_paths", {{"paths", {dir.file("open")}}}), nullptr},
      {call_line("korvel_read_metadata", {{"paths", {clip + nul + ".txt", clip}}}),
       "Lỗi đọc file: Đường dẫn chứa ký tự NUL, không đọc được"},
      {call_line("korvel_write_metadata", {{"edits",
                                            {{{"path", clip}, {"set", {{"title", "x"}}}},
                                             {{"path", escaping}, {"set", {{"title", "x"}}}}}}}),
       refused},
      {call_line("korvel_scan_folder", {{"root", dir.file("open") + nul}, {"recursive", true}}),
       {{"kind", "other"}, {"message", "Thư mục không tồn tại: " + dir.file("open") + nul}}},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  const std::vector<Json> answers = answers_of(invoke(lines));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    const Json& answer = answers[i];
    if (cases[i].answer.is_string()) {
      const Json& records = answer["ok"];
      ASSERT_EQ(records.size(), 2u) << answer.dump();
      EXPECT_EQ(records[0]["path"], clip + nul + ".txt");
      EXPECT_EQ(records[0]["file_size"], 0);
      EXPECT_EQ(records[0]["error"], cases[i].answer);
      EXPECT_TRUE(records[1]["error"].is_null()) << records[1].dump();
    } else if (cases[i].answer.is_null()) {
      EXPECT_EQ(answer, (Json{{"ok", nullptr}}));
    } else {
      EXPECT_EQ(answer, (Json{{"err", cases[i].answer}}));
    }
  }
  EXPECT_EQ(test::read_file(dir.file("outside/x.mp4")), "outside");
  EXPECT_EQ(test::read_file(clip), test::mp4_with_udta({test::mdir_meta({})}));
}

// A name whose bytes are not UTF-8 has no text of its own: with U+FFFD for its bad bytes it
// would name the file beside it that really has U+FFFD there. The scan passes it over as an
// error, the other file is read and written as itself, and a link to the bad name fails alone.
TEST(Dispatcher, NamesThatAreNotTextAreNeverTakenForAnotherFile) {
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string open = dir.file("open");
  fs::create_directories(open);
  const std::string bad = open + "/a\xFF.mp4";
  const std::string real = open + "/a\uFFFD.mp4";  // U+FFFD in the name itself
  const std::string movie = test::mp4_with_udta({test::mdir_meta({})});
  test::write_file(bad, movie);
  const std::string longer = test::mp4_with_udta({test::mdir_meta({}), test::box("free", "")});
  test::write_file(real, longer);
  fs::create_symlink(bad, open + "/link.mp4");

  const std::vector<Json> answers = answers_of(invoke({
      call_line("korvel_scan_folder", {{"root", open}, {"recursive", true}}),
      call_line("korvel_read_metadata", {{"paths", {real}}}),
      call_line("korvel_write_metadata",
                {{"edits",
                  {{{"path", real}, {"set", {{"title", "x"}}}},
                   {{"path", open + "/link.mp4"}, {"set", {{"title", "x"}}}}}}}),
  }));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0]["ok"]["files"], (Json{real})) << answers[0].dump();
  EXPECT_EQ(answers[0]["ok"]["errors"], 1);
  EXPECT_EQ(answers[1]["ok"][0]["file_size"], longer.size());
  const Json& written = answers[2]["ok"];
  ASSERT_EQ(written.size(), 2u) << answers[2].dump();
  EXPECT_EQ(written[0]["status"], "Ok") << written[0].dump();
  EXPECT_EQ(written[1]["status"], "Failed");
  EXPECT_EQ(written[1]["error"],
            "Tên tệp không phải văn bản UTF-8 hợp lệ, không ghi được: " + open + "/link.mp4");
  EXPECT_EQ(test::read_file(bad), movie);
  EXPECT_EQ(test::names_in(open),
            (std::vector<std::string>{"a\uFFFD.mp4", "a\xFF.mp4", "link.mp4"}));
}

// A file of five million 8-byte free boxes (40 MB) is refused by the inspect command and by a
// write's inspection with the same clear reason, within a small address space, and the driver
// goes on to answer. Its other files are inspected as usual. Sanitizer builds reserve more
// address space than any such limit and run without it.
TEST(Dispatcher, FileOfMillionsOfTinyBoxesStaysWithinMemory) {
  TempDir dir;
  const std::string tiny = dir.file("tiny-boxes.mp4");
  const std::string free_box = test::u32(8) + "free";
  std::string bytes;
  bytes.reserve(5'000'000 * free_box.size());
  for (int i = 0; i < 5'000'000; ++i) bytes += free_box;
  test::write_file(tiny, bytes);
  const std::string plain = dir.file("plain.mp4");
  test::write_file(plain, test::box("ftyp", "isom") + test::box("moov", ""));

#if defined(__SANITIZE_ADDRESS__)
  const std::optional<std::uint64_t> limit;
#else
  // Far below the gigabytes such a file took to list in full. The driver's worker and blocking
  // threads (at least 4 and 16, one per core on larger machines) each reserve a stack and may
  // take a heap of their own.
  const std::uint64_t cores = std::thread::hardware_concurrency();
  const std::uint64_t threads =
      std::max<std::uint64_t>(cores, 4) + std::max<std::uint64_t>(cores, 16);
  const std::optional<std::uint64_t> limit = (512 + 16 * threads) * 1024;  // KiB
#endif
  const auto lines = invoke(
      {
          call_line("korvel_inspect_files", {{"paths", {tiny, plain}}}),
          call_line("korvel_write_metadata",
                    {{"edits", {{{"path", tiny}, {"set", {{"title", "x"}}}}}}}),
      },
      limit);
  // The write's progress event comes before its answer.
  const std::vector<Json> answers = answers_of(lines);
  ASSERT_EQ(answers.size(), 2u);
  const Json& records = answers[0]["ok"];
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["path"], tiny);
  EXPECT_EQ(records[0]["top_level_boxes"], Json::array());
  EXPECT_EQ(records[0]["error"], too_many_boxes_text());
  EXPECT_EQ(records[1]["top_level_boxes"].size(), 2u);
  EXPECT_TRUE(records[1]["error"].is_null());

  const Json& written = answers[1]["ok"];
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["status"], "Failed");
  EXPECT_NE(written[0]["error"].get<std::string>().find(too_many_boxes_text()), std::string::npos)
      << written[0]["error"];
  EXPECT_EQ(test::read_file(tiny), bytes);
  // Refused before a backup or a record was made beside it.
  EXPECT_EQ(test::names_in(std::filesystem::path(tiny).parent_path()),
            (std::vector<std::string>{"plain.mp4", "tiny-boxes.mp4"}));
}

}  // namespace
}  // namespace korvel
