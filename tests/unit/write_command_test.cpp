/*
 * Drives the batch write command through the WriteCall helper and checks what the whole call
 * answers: how many permits maxConcurrency yields, a refusal of the whole call when any path fails
 * its check, one result per distinct path text in edit order, and one progress event per processed
 * file. Folders must be added to call.roots before a write, since a path outside them refuses the
 * call. call.events records the progress events, so their count shows how many files were handled.
 */
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "commands/write.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::TempDir;
using test::WriteCall;

// A title-only edit; the failing-batch test adds a rename on top of it.
MetadataEdit edit_of(const std::string& path) {
  return test::title_edit(path, "Mới");
}

// A small tagged movie whose moov ends the file, so the rewrite takes it directly.
test::Bytes movie() {
  // The moov box is last, after mdat, and holds only an empty udta, so the file carries no tags
  // before the write.
  return test::concat({test::box("ftyp", "isom" + test::u32(0)), test::box("mdat", "media"),
                       test::box("moov", {test::box("udta", "")})});
}

TEST(WriteCommand, PermitsFromMaxConcurrency) {
  // No limit gives 4, zero is raised to 1 and anything above 16 is cut to 16, so 100 gives 16.
  EXPECT_EQ(write_permits(std::nullopt), 4u);
  EXPECT_EQ(write_permits(0), 1u);
  EXPECT_EQ(write_permits(1), 1u);
  EXPECT_EQ(write_permits(16), 16u);
  EXPECT_EQ(write_permits(100), 16u);
}

TEST(WriteCommand, EmptyListAnswersAtOnceButStillNeedsTheResourceFolder) {
  WriteCall call;
  // An empty list answers an empty array with no events. The refusal below shows that the resource
  // folder is still checked when the list is empty.
  auto answer = call.write({});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, Json::array());
  EXPECT_TRUE(call.events->events().empty());

  call.app.resource_dir.clear();
  auto refused = call.write({});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), AppError::Kind::Other);
  EXPECT_TRUE(refused.error().message().starts_with("Không tìm được bộ xử lý video: "));
}

TEST(WriteCommand, OneUntrustedPathRefusesTheWholeCallBeforeAnyFileIsTouched) {
  WriteCall call;
  TempDir dir;
  fs::create_directories(dir.file("open"));
  fs::create_directories(dir.file("other"));
  test::write_file(dir.file("open/a.mp4"), movie());
  test::write_file(dir.file("other/b.mp4"), movie());

  // No root is trusted yet, and the path that does not exist gives the invalid-path message rather
  // than the outside-folder one.
  auto missing_first = call.write({edit_of(dir.file("nope.mp4")), edit_of(dir.file("open/a.mp4"))});
  ASSERT_FALSE(missing_first.has_value());
  EXPECT_EQ(missing_first.error().message(), "Đường dẫn không hợp lệ");

  call.roots.add(dir.file("open"));
  // Only open is trusted, so b in other refuses the whole call; a, listed first, must still hold
  // its original bytes and no event may have been sent.
  auto refused = call.write({edit_of(dir.file("open/a.mp4")), edit_of(dir.file("other/b.mp4"))});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Đường dẫn nằm ngoài thư mục đã được phép truy cập.");
  EXPECT_EQ(test::read_file(dir.file("open/a.mp4")), movie());
  EXPECT_TRUE(call.events->events().empty());
}

TEST(WriteCommand, RepeatedTextsAreWrittenOnceAndOtherSpellingsEachGetAResult) {
  WriteCall call;
  TempDir dir;
  test::write_file(dir.file("a.mp4"), movie());
  test::write_file(dir.file("b.mp4"), movie());
  call.roots.add(dir.path());
  // a_again names the same file with "/./", a different text. The exact repeat of a is dropped,
  // leaving three results in first-seen order, while a_again gets its own result.
  const std::string a = dir.file("a.mp4"), a_again = dir.path() + "/./a.mp4";
  auto answer = call.write({edit_of(a), edit_of(dir.file("b.mp4")), edit_of(a), edit_of(a_again)});
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 3u);
  EXPECT_EQ((*answer)[0]["path"], a);
  EXPECT_EQ((*answer)[1]["path"], dir.file("b.mp4"));
  EXPECT_EQ((*answer)[2]["path"], a_again);
  for (const auto& result : *answer) EXPECT_EQ(result["status"], "Ok") << result.dump();

  auto events = call.events->events();
  ASSERT_EQ(events.size(), 3u);
  std::set<std::size_t> indexes;
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "korvel://write-progress");
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"index", "total", "path", "status", "fallback_level"}));
    EXPECT_EQ(payload["total"], 3);
    indexes.insert(payload["index"].get<std::size_t>());
  }
  // Each index from 0 to total-1 appears once. The events may arrive in any order, so the indexes
  // are compared as a set.
  EXPECT_EQ(indexes, (std::set<std::size_t>{0, 1, 2}));
}

TEST(WriteCommand, EveryFileFailingStillAnswersAFullArrayInEditOrder) {
  WriteCall call;
  TempDir dir;
  std::vector<MetadataEdit> edits;
  for (int i = 0; i < 10; ++i) {
    std::string path = dir.file("f" + std::to_string(i) + ".mp4");
    test::write_file(path, movie());
    MetadataEdit e = edit_of(path);
    // A rename containing a slash fails every file, yet the answer still holds ten results in edit
    // order and ten events are sent, with only two permits.
    e.rename_to = "a/b";
    edits.push_back(e);
  }
  call.roots.add(dir.path());
  call.max_concurrency = 2;
  auto answer = call.write(edits);
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ((*answer)[i]["path"], edits[i].path);
    EXPECT_EQ((*answer)[i]["status"], "Failed");
    EXPECT_EQ((*answer)[i]["error"], "Tên slug chứa dấu gạch ngăn cách thư mục");
  }
  EXPECT_EQ(call.events->events().size(), 10u);
}

TEST(WriteCommand, ManyRealFilesInParallel) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  WriteCall call;
  TempDir dir;
  ASSERT_TRUE(test::make_clip(dir.file("seed.mp4"), {.seconds = 1, .faststart = false}));
  std::vector<MetadataEdit> edits;
  for (int i = 0; i < 24; ++i) {
    std::string path = dir.file("clip" + std::to_string(i) + ".mp4");
    fs::copy_file(dir.file("seed.mp4"), path);
    edits.push_back(edit_of(path));
  }
  call.roots.add(dir.path());
  // With 24 files and 16 permits, not every write can get a permit at once.
  call.max_concurrency = 16;
  auto answer = call.write(edits);
  ASSERT_TRUE(answer.has_value());
  for (const auto& result : *answer) {
    EXPECT_EQ(result["status"], "Ok") << result.dump();
    EXPECT_TRUE(result["backup_path"].is_null());
  }
  EXPECT_EQ(call.events->events().size(), 24u);
}

}  // namespace
}  // namespace korvel
