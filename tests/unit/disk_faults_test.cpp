// Disks that refuse a write: full, read-only, or failing one step (creating, writing, flushing,
// renaming a file). Each row runs one layer of the write on one file: the tag rewrite alone, the
// update of one file with a scripted tag writer, or the write command with the real one on real
// clips. Whatever fails, the file stays whole, the result says why, and nothing of the write is
// left beside the file but what the row names.

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/read.hpp"
#include "commands/write_file.hpp"
#include "logger.hpp"
#include "pipeline/stage3_write.hpp"
#include "platform/os_error.hpp"
#include "support/boxes.hpp"
#include "support/faults.hpp"
#include "support/folder.hpp"
#include "support/media.hpp"
#include "support/scripted_writer.hpp"
#include "support/tmpfs.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;
using platform::FileStep;
using platform::system_error_text;
using test::Bytes;
using test::Fault;

// Which part of the write runs.
enum class Layer {
  Rewrite,  // rewrite_tags: the new file under a temporary name, renamed over the old one
  Update,   // write_one_file with a scripted tag writer: backup, retries, sidecar record
  Command,  // korvel_write_metadata with the real tag writer, on a real clip
};

enum class Fixture {
  Small,          // a few boxes, moov last
  Large,          // 700 KiB of media, moov last: two of it do not fit into 1 MiB
  ClipMoovLast,   // a real clip, written in place
  ClipMoovFirst,  // a real clip whose layout is changed before it is written
};

// Where the file lies.
struct Disk {
  enum Kind { Folder, Tmpfs, ReadOnlyTmpfs } kind = Folder;
  const char* size = "1m";
  // On a tmpfs, room left for this many whole copies of the file and this many pages more (a
  // filler file takes the rest); all the tmpfs holds when not set.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> room = {};
};

// What the file at the edit's path is after the write.
enum class Kept {
  Unchanged,   // its old bytes
  AndCopyToo,  // its old bytes, and so does its copy (copy mode)
  Tagged,      // the new title
  StillThere,  // a file under its name (the scripted writer leaves its mark in it)
};

// What the result says of the backup (the rewrite alone makes none).
enum class Backup {
  None,    // the result names no backup
  Beside,  // the result names the backup beside the working file, which holds the old bytes
};

struct Case {
  const char* name;
  Layer layer;
  Fixture fixture;
  Disk disk = {};
  std::vector<Fault> faults = {};  // injected while the layer runs
  OutputMode output = OutputMode::overwrite();
  std::optional<std::string> rename_to = {};
  // The scripted writer's rewrites and verifications (Update); the default fails every rewrite.
  std::vector<bool> rewrites = {}, verifies = {};

  // The members the result must have, as they must be: WriteResult's JSON; for the rewrite
  // alone {"status": ..., "error": the error's JSON}.
  Json result;
  // Besides: an error text of some words, which depend on the step that ran out of room first.
  bool some_error = false;
  std::vector<std::string> after = {"clip.mp4"};  // the names on the disk afterwards
  Kept file = Kept::Unchanged;
  Backup backup = Backup::None;
  std::string logged = {};  // a line the write logs
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const std::string kNoSpace = system_error_text(ENOSPC);
const std::string kSidecarIo = "Lưu file phụ thất bại: Lỗi đọc file: ";

Json failed_with(const std::string& error) {
  return {{"status", "Failed"}, {"error", error}};
}
Json rewrite_failed_with(const std::string& error) {
  return {{"status", "Failed"}, {"error", AppError::other(error).to_json()}};
}

const std::vector<Case> kCases = {
    // ---- the rewrite alone
    {.name = "RewriteRenameOverTheFileFails",
     .layer = Layer::Rewrite,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Rename, "/clip.mp4", EXDEV}},
     .result = rewrite_failed_with("Hoàn tất ghi tệp thất bại: " + system_error_text(EXDEV))},
    // The file and its rewritten copy do not both fit.
    {.name = "RewriteDiskFull",
     .layer = Layer::Rewrite,
     .fixture = Fixture::Large,
     .disk = {.kind = Disk::Tmpfs, .size = "1m"},
     .result = rewrite_failed_with("Ghi tệp tạm thất bại: " + kNoSpace)},

    // ---- the update of one file, on a file system without hard links (the backup is a copy)
    // The copy is made under a temporary name and then moved to its own.
    {.name = "UpdateCopyCannotBeCreated",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Create, ".tmp", EACCES}, test::no_hard_links()},
     .output = OutputMode::copy(""),
     .result = failed_with("Tạo bản sao thất bại: " + system_error_text(EACCES))},
    {.name = "UpdateDiskFullDuringTheBackup",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Write, ".korvel.bak", ENOSPC}, test::no_hard_links()},
     .output = OutputMode::copy(""),
     .result = failed_with("Sao lưu thất bại: " + kNoSpace),
     .after = {"clip-edited.mp4", "clip.mp4"}},
    {.name = "UpdateBackupCannotBeFlushed",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Sync, ".korvel.bak", EIO}, test::no_hard_links()},
     .result = failed_with("Sao lưu thất bại: " + system_error_text(EIO))},
    // A record that cannot be written leaves nothing: the file holds its old bytes, so its
    // backup goes with the record's temporary file.
    {.name = "UpdateDiskFullDuringTheSidecar",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Write, ".korvel.json.tmp", ENOSPC}, test::no_hard_links()},
     .result = failed_with(kSidecarIo + kNoSpace)},
    {.name = "UpdateSidecarCannotBeFlushed",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Sync, ".korvel.json.tmp", EIO}, test::no_hard_links()},
     .result = failed_with(kSidecarIo + system_error_text(EIO))},
    {.name = "UpdateSidecarRenameFails",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Rename, ".korvel.json", EACCES}, test::no_hard_links()},
     .result = failed_with(kSidecarIo + system_error_text(EACCES))},
    // The write is done when the rename to the new name fails: the file keeps its name, and the
    // failure is logged.
    {.name = "UpdateRenameAfterTheWriteFails",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .faults = {{FileStep::Rename, "/intro.mp4", EACCES}, test::no_hard_links()},
     .rename_to = "intro",
     .rewrites = {true},
     .verifies = {true},
     .result = {{"status", "Ok"}, {"final_path", nullptr}},
     .file = Kept::StillThere,
     .logged = " WARN Đổi tên thất bại sau khi ghi thành công — giữ tên hiện tại error=" +
               system_error_text(EACCES) + "\n"},
    // The file fits, its backup does not.
    {.name = "UpdateDiskFullForTheBackup",
     .layer = Layer::Update,
     .fixture = Fixture::Large,
     .disk = {.kind = Disk::Tmpfs, .size = "1m"},
     .faults = {test::no_hard_links()},
     .result = failed_with("Sao lưu thất bại: " + kNoSpace)},
    {.name = "UpdateReadOnlyDisk",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .disk = {.kind = Disk::ReadOnlyTmpfs},
     .result = failed_with("Sao lưu thất bại: " + system_error_text(EROFS))},
    {.name = "UpdateReadOnlyDiskCopyMode",
     .layer = Layer::Update,
     .fixture = Fixture::Small,
     .disk = {.kind = Disk::ReadOnlyTmpfs},
     .output = OutputMode::copy(""),
     .result = failed_with("Tạo bản sao thất bại: " + system_error_text(EROFS))},

    // ---- the write command on real clips; the backup is a second name of the file and takes
    // no room, the rewritten file needs a whole copy
    {.name = "CommandReadOnlyDisk",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::ReadOnlyTmpfs},
     .result = failed_with("Sao lưu thất bại: " + system_error_text(EROFS))},
    {.name = "CommandReadOnlyDiskCopyMode",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::ReadOnlyTmpfs},
     .output = OutputMode::copy(""),
     .result = failed_with("Tạo bản sao thất bại: " + system_error_text(EROFS))},
    // Room for the record, not for the rewritten file.
    {.name = "CommandDiskFullMoovLast",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::Tmpfs, .size = "2m", .room = {{0, 2}}},
     .result = {{"status", "Fallback"}, {"fallback_level", "L3"}},
     .some_error = true,
     .after = {"clip.mp4", "clip.mp4.korvel.bak", "clip.mp4.korvel.json", "filler"},
     .backup = Backup::Beside},
    // The same, the remux's output running out of room as well.
    {.name = "CommandDiskFullMoovFirst",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovFirst,
     .disk = {.kind = Disk::Tmpfs, .size = "2m", .room = {{0, 2}}},
     .result = {{"status", "Fallback"}, {"fallback_level", "L3"}},
     .some_error = true,
     .after = {"clip.mp4", "clip.mp4.korvel.bak", "clip.mp4.korvel.json", "filler"},
     .backup = Backup::Beside},
    // No room at all: the file is as it was, and nothing of the update is left beside it.
    {.name = "CommandNoRoomForTheRecord",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::Tmpfs, .size = "2m", .room = {{0, 0}}},
     .result = {{"status", "Failed"}, {"fallback_level", "None"}, {"error", kSidecarIo + kNoSpace}},
     .after = {"clip.mp4", "filler"}},
    // Room for the copy alone, which stays.
    {.name = "CommandRoomForTheCopyAlone",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::Tmpfs, .size = "2m", .room = {{1, 0}}},
     .output = OutputMode::copy(""),
     .result = {{"status", "Failed"}, {"fallback_level", "None"}, {"error", kSidecarIo + kNoSpace}},
     .after = {"clip-edited.mp4", "clip.mp4", "filler"},
     .file = Kept::AndCopyToo},
    // Room for the rewritten file: the write goes through.
    {.name = "CommandRoomForOneCopy",
     .layer = Layer::Command,
     .fixture = Fixture::ClipMoovLast,
     .disk = {.kind = Disk::Tmpfs, .size = "2m", .room = {{1, 2}}},
     .result = {{"status", "Ok"}, {"fallback_level", "None"}, {"error", nullptr}},
     .after = {"clip.mp4", "filler"},
     .file = Kept::Tagged},
};

std::optional<Bytes> make_fixture(Fixture fixture, const test::TempDir& dir) {
  using namespace test;
  const Bytes ftyp = box("ftyp", "isom" + u32(0x200) + "isomiso2mp41");
  switch (fixture) {
    case Fixture::Small:
      return mp4_with_udta({mdir_meta({})});
    case Fixture::Large:
      return ftyp + box("mdat", Bytes(700 * 1024, 'm')) +
             box("moov", {full_box("mvhd", 0, Bytes(96, '\0')),
                          box("udta", {mdir_meta({ilst_item(a9("nam"), 1, "Old")})})});
    case Fixture::ClipMoovLast:
    case Fixture::ClipMoovFirst: {
      const std::string path = dir.file("seed.mp4");
      auto made = make_clip(path, {.seconds = 1,
                                   .faststart = fixture == Fixture::ClipMoovFirst,
                                   .tags = {{"title", "Cũ"}}});
      if (!made) {
        ADD_FAILURE() << made.error();
        return std::nullopt;
      }
      return read_file(path);
    }
  }
  return std::nullopt;
}

// The layer's answer in the form the row expects.
Json run_layer(const Case& c, const MetadataEdit& edit, const std::string& disk) {
  switch (c.layer) {
    case Layer::Rewrite: {
      auto rewritten = rewrite_tags(edit);
      if (rewritten) return {{"status", "Ok"}};
      return {{"status", "Failed"}, {"error", rewritten.error().to_json()}};
    }
    case Layer::Update: {
      test::ScriptedWriter writer = test::scripted(c.rewrites, c.verifies);
      return write_one_file(edit, "", false, writer.steps()).to_json();
    }
    case Layer::Command: {
      test::WriteCall call;
      call.roots.add(disk);
      return call.write_one(edit);
    }
  }
  return {};
}

class DiskFaults : public ::testing::TestWithParam<Case> {};

TEST_P(DiskFaults, LeaveTheFileWholeWithAClearResult) {
  const Case& c = GetParam();
  if (c.layer == Layer::Command || c.fixture == Fixture::ClipMoovLast ||
      c.fixture == Fixture::ClipMoovFirst) {
    KORVEL_REQUIRE_MEDIA_TOOLS();
  }
  test::TempDir root;
  const std::optional<Bytes> bytes = make_fixture(c.fixture, root);
  ASSERT_TRUE(bytes.has_value());
  const std::string disk = root.file("disk");
  std::optional<test::Tmpfs> tmpfs;
  if (c.disk.kind == Disk::Folder) {
    std::filesystem::create_directories(disk);
  } else {
    tmpfs.emplace(disk, std::string("size=") + c.disk.size);
    if (!tmpfs->mounted()) GTEST_SKIP() << tmpfs->why_not();
  }
  const std::string path = root.file("disk/clip.mp4");
  test::write_file(path, *bytes);
  if (c.disk.room) {
    const auto [copies, spare_pages] = *c.disk.room;
    tmpfs->leave_free_pages(copies * test::Tmpfs::pages_for(bytes->size()) + spare_pages);
  }
  if (c.disk.kind == Disk::ReadOnlyTmpfs) {
    ASSERT_TRUE(tmpfs->make_read_only());
  }

  MetadataEdit edit = test::title_edit(path);
  edit.output = c.output;
  edit.rename_to = c.rename_to;
  if (!c.logged.empty()) {
    ::setenv("NO_COLOR", "1", 1);
    log::install();
    ::testing::internal::CaptureStdout();
  }
  Json result;
  {
    std::optional<test::InjectedFault> fault;
    if (!c.faults.empty()) fault.emplace(c.faults);
    result = run_layer(c, edit, disk);
  }
  if (!c.logged.empty()) {
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr(c.logged));
  }

  for (const auto& [key, value] : c.result.items()) {
    EXPECT_EQ(result[key], value) << key << " in " << result.dump();
  }
  if (c.some_error) {
    EXPECT_TRUE(result["error"].is_string()) << "a fallback says why";
  }
  EXPECT_EQ(test::names_in(disk), c.after);

  const bool copy_mode = c.output.kind == OutputMode::Kind::Copy;
  const std::string working = copy_mode ? root.file("disk/clip-edited.mp4") : path;
  switch (c.file) {
    case Kept::AndCopyToo:
      EXPECT_TRUE(test::read_file(working) == *bytes);
      [[fallthrough]];
    case Kept::Unchanged:
      EXPECT_TRUE(test::read_file(path) == *bytes);
      break;
    case Kept::Tagged: {
      auto record = read_one_file(path);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->fields.title, "Tiêu đề mới");
      break;
    }
    case Kept::StillThere:
      EXPECT_TRUE(std::filesystem::exists(path));
      break;
  }
  if (c.layer == Layer::Rewrite) return;
  switch (c.backup) {
    case Backup::None:
      EXPECT_TRUE(result["backup_path"].is_null()) << result.dump();
      break;
    case Backup::Beside:
      EXPECT_EQ(result["backup_path"], working + ".korvel.bak");
      EXPECT_TRUE(test::read_file(working + ".korvel.bak") == *bytes);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DiskFaults, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel
