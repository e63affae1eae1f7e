// Bad input to the write command: paths that leave the trusted folders, links planted at the
// names an update creates, name fragments that would leave the folder, folders where files are
// expected, a file it may not replace. Each file gets a clear result of its own, the file itself
// stays as it was, and nothing else is lost. Disks that refuse the write: disk_faults_test.cpp.

#include <cerrno>
#include <filesystem>
#include <map>
#include "platform/os_error.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/read.hpp"
#include "error.hpp"
#include "pipeline/tag_reader.hpp"
#include "support/boxes.hpp"
#include "support/driver.hpp"
#include "support/folder.hpp"
#include "support/media.hpp"
#include "support/write_call.hpp"
#include "text/name_limit.hpp"
#include "text/unicode.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::Bytes;
using test::names_in;
using test::TempDir;
using test::title_edit;
using test::WriteCall;

constexpr const char* kInvalid = "Đường dẫn không hợp lệ";
constexpr const char* kOutside = "Đường dẫn nằm ngoài thư mục đã được phép truy cập.";
const std::string kSidecarIo = "Lưu file phụ thất bại: Lỗi đọc file: ";

// Everything under a folder, links not followed: each entry's relative path with its content,
// its link target, or "folder".
std::map<std::string, std::string> tree_of(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      out[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[name] = "folder";
    } else {
      out[name] = test::read_file(entry.path().string());
    }
  }
  return out;
}

StandardFields tags_of(const std::string& path) {
  const Bytes bytes = test::read_file(path);
  return read_current_tags(test::span_of(bytes));
}

// A real clip with its moov at the end and a title, so the first attempt writes it in place.
Bytes make_seed(const TempDir& dir) {
  const std::string path = dir.file("seed.mp4");
  auto made = test::make_clip(path, {.seconds = 1, .faststart = false, .tags = {{"title", "Cũ"}}});
  EXPECT_TRUE(made.has_value()) << made.error();
  Bytes bytes = test::read_file(path);
  fs::remove(path);
  return bytes;
}

// A file no attempt can write, whose edit ends in the sidecar record: its moov claims to run
// past the end of the file.
Bytes unwritable_movie() {
  return test::concat({test::box("ftyp", "isom" + test::u32(0)), test::box("mdat", "media"),
                       test::raw_box(4096, "moov", test::box("udta", ""))});
}

// ---------------------------------------------------------------------------------------------
// The trusted folders

TEST(WriteFaults, PathsThatLeaveTheTrustedFolderRefuseTheCallAndTouchNothing) {
  TempDir dir;
  for (const char* folder : {"open/sub", "open2", "private"})
    fs::create_directories(dir.file(folder));
  test::write_file(dir.file("open/clip.mp4"), unwritable_movie());
  test::write_file(dir.file("open2/clip.mp4"), unwritable_movie());
  test::write_file(dir.file("private/secret.mp4"), unwritable_movie());
  fs::create_symlink(dir.file("private/secret.mp4"), dir.file("open/link-out.mp4"));
  fs::create_symlink("../../private/secret.mp4", dir.file("open/sub/relative-out.mp4"));
  fs::create_directory_symlink(dir.file("private"), dir.file("open/folder-out"));
  fs::create_symlink(dir.file("private/missing.mp4"), dir.file("open/dangling.mp4"));
  const auto before = tree_of(dir.path());

  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {dir.file("open/link-out.mp4"), kOutside},
      {dir.file("open/sub/relative-out.mp4"), kOutside},
      {dir.file("open/folder-out/secret.mp4"), kOutside},
      {dir.file("open/../private/secret.mp4"), kOutside},
      {dir.file("open/sub/../../open2/clip.mp4"), kOutside},
      {dir.file("open2/clip.mp4"), kOutside},  // same prefix, another folder
      {dir.file("open/dangling.mp4"), kInvalid},
      // The system would read the path only up to the NUL: the trusted clip.
      {dir.file("open/clip.mp4") + std::string(1, '\0') + "/../../private/secret.mp4", kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteCall call;
    call.roots.add(dir.file("open"));
    // The trusted file comes first: the whole call is refused before it is written.
    auto answer = call.write({title_edit(dir.file("open/clip.mp4")), title_edit(c.path)});
    ASSERT_FALSE(answer.has_value()) << answer->dump();
    EXPECT_EQ(answer.error().to_json(), (Json{{"kind", "other"}, {"message", c.message}}));
    EXPECT_TRUE(call.events->events().empty());
    EXPECT_TRUE(tree_of(dir.path()) == before);
  }
}

// A link is followed to the file it names: that file gets the tags and the update's own files
// lie beside it, the link stays a link, and nothing appears beside a link outside the trusted
// folder.
TEST(WriteFaults, LinksLeadTheWriteToTheFileTheyName) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  fs::create_directories(dir.file("open"));
  fs::create_directories(dir.file("elsewhere"));
  struct Case {
    const char* what;
    std::string link;
    bool copy;
  } cases[] = {
      {"link inside", dir.file("open/alias.mp4"), false},
      {"link outside", dir.file("elsewhere/alias.mp4"), false},
      {"copy through a link outside", dir.file("elsewhere/alias.mp4"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.file("open"));
    fs::create_directories(dir.file("open"));
    fs::remove(c.link);
    test::write_file(dir.file("open/clip.mp4"), seed);
    fs::create_symlink(dir.file("open/clip.mp4"), c.link);
    const std::string link_folder = fs::path(c.link).parent_path().string();
    const auto beside_link = names_in(link_folder);
    WriteCall call;
    call.roots.add(dir.file("open"));
    MetadataEdit edit = title_edit(c.link);
    if (c.copy) edit.output = OutputMode::copy("");

    Json result = call.write_one(edit);
    EXPECT_EQ(result["status"], "Ok") << result.dump();
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(names_in(link_folder), beside_link);
    if (c.copy) {
      EXPECT_EQ(result["final_path"], dir.file("open/clip-edited.mp4"));
      EXPECT_TRUE(test::read_file(dir.file("open/clip.mp4")) == seed);
      EXPECT_EQ(tags_of(dir.file("open/clip-edited.mp4")).title, "Tiêu đề mới");
    } else {
      EXPECT_TRUE(result["final_path"].is_null()) << result.dump();
      EXPECT_EQ(tags_of(dir.file("open/clip.mp4")).title, "Tiêu đề mới");
      if (link_folder != dir.file("open")) {
        EXPECT_EQ(names_in(dir.file("open")), (std::vector<std::string>{"clip.mp4"}));
      }
      auto streams = test::ffprobe_streams(c.link);
      ASSERT_TRUE(streams.has_value()) << streams.error();
      EXPECT_EQ(streams->size(), 2u);
    }
  }
}

// A link put in place of a listed file, or of a folder that holds listed files, after the call
// was checked: the file the link leads to stays untouched and the swapped files fail with their
// reason, while the others, and a link the user had before the call, are written. The test
// swaps on the call's first progress event, while the driver holds the next file back.
TEST(WriteFaults, LinksSwappedInAfterTheCheckAreNotFollowed) {
  TempDir dir;
  const Bytes movie = test::mp4_with_udta({test::mdir_meta({})});
  const std::string open = dir.file("open"), outside = dir.file("outside");
  for (const std::string& folder : {open + "/sub", outside + "/sub"})
    fs::create_directories(folder);
  test::write_file(open + "/real.mp4", movie);
  fs::create_symlink(open + "/real.mp4", open + "/alias.mp4");
  test::write_file(outside + "/x.mp4", movie);
  for (int i = 0; i < 5; ++i) {
    test::write_file(fmt::format("{}/sub/s{}.mp4", open, i), movie);
    test::write_file(fmt::format("{}/sub/s{}.mp4", outside, i), movie);
  }
  const std::string changed =
      "Tệp đã bị thay đổi sau khi được cho phép ghi (một liên kết đã thay vào đường dẫn hoặc tệp "
      "đã ra ngoài thư mục được phép): ";

  struct Case {
    std::string path;            // an edit of the call, in this order
    std::function<void()> swap;  // done on the first progress event
    std::string status;
    std::optional<std::string> error;
  };
  std::vector<Case> cases;
  auto swap_for_link = [](const std::string& path, const std::string& target) {
    return [=] {
      fs::rename(path, path + ".away");
      fs::create_symlink(target, path);
    };
  };
  for (int i = 0; i < 40 - 5 - 3; ++i) {
    const std::string path = fmt::format("{}/f{:02}.mp4", open, i);
    test::write_file(path, movie);
    cases.push_back({path, {}, "Ok", {}});
    if (i == 10) {
      cases.push_back({open + "/alias.mp4", {}, "Ok", {}});
    } else if (i == 15) {
      test::write_file(open + "/to-outside.mp4", movie);
      cases.push_back({open + "/to-outside.mp4",
                       swap_for_link(open + "/to-outside.mp4", outside + "/x.mp4"), "Failed",
                       changed + open + "/to-outside.mp4"});
    } else if (i == 20) {
      test::write_file(open + "/to-inside.mp4", movie);
      cases.push_back({open + "/to-inside.mp4",
                       swap_for_link(open + "/to-inside.mp4", open + "/f00.mp4"), "Failed",
                       changed + open + "/to-inside.mp4"});
    }
  }
  for (int i = 0; i < 5; ++i) {
    const std::string path = fmt::format("{}/sub/s{}.mp4", open, i);
    std::function<void()> swap;
    if (i == 0) swap = swap_for_link(open + "/sub", outside + "/sub");
    cases.push_back({path, swap, "Failed", changed + path});
  }
  ASSERT_EQ(cases.size(), 40u);
  const auto outside_before = tree_of(outside);

  test::Driver driver({.ack_events = true});
  ASSERT_TRUE(driver.started());
  ASSERT_EQ(driver.call("korvel_trust_paths", {{"paths", {open}}}),
            (nlohmann::json{{"ok", nullptr}}));
  nlohmann::json edits = nlohmann::json::array();
  for (const Case& c : cases) edits.push_back({{"path", c.path}, {"set", {{"title", "Mới"}}}});
  int events = 0;
  const nlohmann::json answer =
      driver.call("korvel_write_metadata", {{"edits", edits}, {"maxConcurrency", 1}},
                  [&](const nlohmann::json&) {
                    if (events++ > 0) return;
                    for (const Case& c : cases) {
                      if (c.swap) c.swap();
                    }
                  });
  EXPECT_EQ(events, 40);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  ASSERT_EQ(answer["ok"].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    const nlohmann::json& result = answer["ok"][i];
    EXPECT_EQ(result["status"], cases[i].status) << result.dump();
    EXPECT_EQ(result["error"], cases[i].error ? nlohmann::json(*cases[i].error) : nullptr);
    EXPECT_TRUE(result["backup_path"].is_null());
  }
  // Nothing outside was written, and nothing appeared there.
  EXPECT_TRUE(tree_of(outside) == outside_before);
  EXPECT_EQ(tags_of(open + "/real.mp4").title, "Mới");
  EXPECT_EQ(tags_of(open + "/f00.mp4").title, "Mới");
  EXPECT_TRUE(test::read_file(open + "/to-outside.mp4.away") == movie);
  EXPECT_TRUE(test::read_file(open + "/sub.away/s0.mp4") == movie);
}

// Links that someone left at the names an update writes to must not carry the write to the file
// they name, inside or outside the trusted folder.
TEST(WriteFaults, LinksPlantedAtTheUpdatesOwnNamesDoNotRedirectItsWrites) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  const Bytes precious = "someone else's file";
  struct Case {
    const char* link;  // planted beside the file, pointing at the precious file
    Bytes file;
    OutputMode output;
    std::optional<std::string> rename_to;
    std::string status;
    std::string fallback_level;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      // The backup takes its name over, as an older backup: the link goes, its target stays.
      {"clip.mp4.korvel.bak", seed, OutputMode::overwrite(), {}, "Ok", "None", {}},
      // What stands at the record's temporary name is swept like any stale temporary file.
      {"clip.mp4.korvel.json.tmp",
       unwritable_movie(),
       OutputMode::overwrite(),
       {},
       "Fallback",
       "L3",
       "Kích thước moov vượt quá kích thước tệp"},
      // The sidecar record replaces a link at its own name, as any older record.
      {"clip.mp4.korvel.json",
       unwritable_movie(),
       OutputMode::overwrite(),
       {},
       "Fallback",
       "L3",
       "Kích thước moov vượt quá kích thước tệp"},
      // Names that are taken, link or not, are passed over.
      {"clip-edited.mp4", seed, OutputMode::copy(""), {}, "Ok", "None", {}},
      {"intro.mp4", seed, OutputMode::overwrite(), "intro", "Ok", "None", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    TempDir root;
    test::write_file(root.file("precious"), precious);
    test::write_file(root.file("clip.mp4"), c.file);
    fs::create_symlink(root.file("precious"), root.file(c.link));
    WriteCall call;
    call.roots.add(root.path());
    MetadataEdit edit = title_edit(root.file("clip.mp4"));
    edit.output = c.output;
    edit.rename_to = c.rename_to;

    Json result = call.write_one(edit);
    EXPECT_EQ(result["status"], c.status) << result.dump();
    EXPECT_EQ(result["fallback_level"], c.fallback_level);
    EXPECT_EQ(result["error"], c.error ? Json(*c.error) : Json(nullptr));
    EXPECT_TRUE(test::read_file(root.file("precious")) == precious);
    if (c.status == "Ok" && std::string_view(c.link).ends_with(".korvel.bak")) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(root.file(c.link))));
      EXPECT_EQ(read_one_file(root.file("clip.mp4"))->fields.title, "Tiêu đề mới");
    } else if (c.status == "Ok") {
      EXPECT_TRUE(fs::is_symlink(root.file(c.link)));
      EXPECT_TRUE(result["final_path"].get<std::string>().ends_with("-2.mp4"));
    } else {
      EXPECT_TRUE(test::read_file(root.file("clip.mp4")) == c.file);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(WriteFaults, NameFragmentsThatWouldLeaveTheFolderFailTheirFileAlone) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  struct Case {
    std::optional<std::string> suffix;  // copy mode when set
    std::optional<std::string> rename_to;
    std::string error;
  };
  const std::string slug = "Tên slug", suffix = "Hậu tố bản sao";
  const std::vector<Case> cases = {
      {{}, "../outside", slug + " chứa dấu gạch ngăn cách thư mục"},
      {{}, "/tmp/x", slug + " chứa dấu gạch ngăn cách thư mục"},
      {{}, "a\\b", slug + " chứa dấu gạch ngăn cách thư mục"},
      {{}, "..", slug + " chứa chuỗi cấm \"..\""},
      {{}, "x..mp4", slug + " chứa chuỗi cấm \"..\""},
      {{}, "C:x", slug + " chứa ký tự không hợp lệ: ':'"},
      {{},
       std::string("a\0b", 3),
       slug + " chứa ký tự không hợp lệ: '" + std::string(1, '\0') + "'"},
      {{}, "phim|hay", slug + " chứa ký tự không hợp lệ: '|'"},
      {"/../../x", {}, suffix + " chứa dấu gạch ngăn cách thư mục"},
      {"-..", {}, suffix + " chứa chuỗi cấm \"..\""},
      {"<b>", {}, suffix + " chứa ký tự không hợp lệ: '<'"},
      {"\"q\"*", {}, suffix + " chứa ký tự không hợp lệ: '\"'"},
      // The suffix is checked first; a bad new name is refused in copy mode too.
      {"?", "a/b", suffix + " chứa ký tự không hợp lệ: '?'"},
      {"-ok", "a/b", slug + " chứa dấu gạch ngăn cách thư mục"},
  };
  std::vector<MetadataEdit> edits;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir.file(fmt::format("clip{}.mp4", i));
    test::write_file(path, seed);
    MetadataEdit edit = title_edit(path);
    if (cases[i].suffix) edit.output = OutputMode::copy(*cases[i].suffix);
    edit.rename_to = cases[i].rename_to;
    edits.push_back(edit);
  }
  const auto before = tree_of(dir.path());
  WriteCall call;
  call.roots.add(dir.path());
  auto answer = call.write(edits);
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  ASSERT_EQ(answer->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json& result = (*answer)[i];
    EXPECT_EQ(result["status"], "Failed") << i;
    EXPECT_EQ(result["error"], cases[i].error) << i;
    EXPECT_TRUE(result["backup_path"].is_null()) << i;
  }
  EXPECT_TRUE(tree_of(dir.path()) == before);
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "outside.mp4"));
}

// Names the checks let through but the file system cannot hold. The temporary names add about
// 40 bytes to the file's name, so a name that is long but legal cannot be rewritten in place.
TEST(WriteFaults, NamesTooLongForTheFileSystem) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  const std::string too_long(300, 'n');
  WriteCall call;
  call.roots.add(dir.path());

  MetadataEdit copy = title_edit(dir.file("clip.mp4"));
  test::write_file(copy.path, seed);
  copy.output = OutputMode::copy(too_long);
  Json copied = call.write_one(copy);
  EXPECT_EQ(copied["error"], "Tạo bản sao thất bại: " + platform::system_error_text(ENAMETOOLONG));

  // The write is done when the rename fails: the file keeps its name, tagged.
  MetadataEdit renamed = title_edit(dir.file("clip.mp4"));
  renamed.rename_to = too_long;
  Json kept = call.write_one(renamed);
  EXPECT_EQ(kept["status"], "Ok") << kept.dump();
  EXPECT_TRUE(kept["final_path"].is_null());
  EXPECT_EQ(tags_of(dir.file("clip.mp4")).title, "Tiêu đề mới");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});

  // Names whose temporary names (about 40 bytes more), or even the backup's, would pass the
  // limit are written in place all the same: those names take a short form. A stale temporary
  // under that form is swept.
  for (const std::string& long_name :
       {std::string(226, 'l') + ".mp4", std::string(251, 'm') + ".mp4"}) {
    SCOPED_TRACE(long_name.size());
    test::write_file(dir.file(long_name), seed);
    const std::string stale = dir.file(short_name_form(long_name) + ".korvel-write-1-2-3.tmp");
    test::write_file(stale, "left by a killed write");
    Json written = call.write_one(title_edit(dir.file(long_name)), /*keep_backup=*/true);
    EXPECT_EQ(written["status"], "Ok") << written.dump();
    EXPECT_EQ(tags_of(dir.file(long_name)).title, "Tiêu đề mới");
    const std::string backup = written["backup_path"];
    EXPECT_LE(fs::path(backup).filename().string().size(), kMaxNameBytes);
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(stale));
    fs::remove(backup);
    fs::remove(dir.file(long_name));
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});

  // The short form keeps whole characters and differs between names that share their start.
  const std::string accented = [] {
    std::string out;
    for (int i = 0; i < 90; ++i) out += "\u1EC7";  // three bytes each
    return out;
  }();
  const std::string form = short_name_form(accented);
  EXPECT_LE(form.size(), 159u);
  EXPECT_TRUE(unicode::is_valid_utf8(test::span_of(form)));
  EXPECT_NE(short_name_form(accented + "a"), short_name_form(accented + "b"));
  EXPECT_EQ(short_name_form(accented), form);
}

TEST(WriteFaults, FoldersWhereFilesAreExpected) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  struct Case {
    const char* name;
    const char* folder;  // made beside clip.mp4 (or instead of it)
    Bytes file;
    OutputMode output;
    std::optional<std::string> rename_to;
    std::string status;
    std::optional<std::string> error;
    std::vector<std::string> after;
  };
  const std::string is_dir = platform::system_error_text(EISDIR);
  const Case cases[] = {
      {"the edit names a folder",
       "clip.mp4",
       "",
       OutputMode::overwrite(),
       {},
       "Failed",
       "Sao lưu thất bại: " + is_dir,
       {"clip.mp4"}},
      {"the edit names a folder, copy mode",
       "clip.mp4",
       "",
       OutputMode::copy(""),
       {},
       "Failed",
       "Tạo bản sao thất bại: " + is_dir,
       {"clip.mp4"}},
      {"the backup's name is a folder",
       "clip.mp4.korvel.bak",
       seed,
       OutputMode::overwrite(),
       {},
       "Failed",
       "Sao lưu thất bại: " + is_dir,
       {"clip.mp4", "clip.mp4.korvel.bak"}},
      // The record cannot take its name: its temporary file goes, and so does the backup of
      // the file, which holds its old bytes.
      {"the sidecar's name is a folder",
       "clip.mp4.korvel.json",
       unwritable_movie(),
       OutputMode::overwrite(),
       {},
       "Failed",
       kSidecarIo + is_dir,
       {"clip.mp4", "clip.mp4.korvel.json"}},
      {"the copy's name is a folder",
       "clip-edited.mp4",
       seed,
       OutputMode::copy(""),
       {},
       "Ok",
       {},
       {"clip-edited-2.mp4", "clip-edited.mp4", "clip.mp4"}},
      {"the new name is a folder",
       "intro.mp4",
       seed,
       OutputMode::overwrite(),
       "intro",
       "Ok",
       {},
       {"intro-2.mp4", "intro.mp4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    fs::create_directories(root.file(c.folder) + "/inside");
    test::write_file(root.file(c.folder) + "/inside/keep", "kept");
    if (!c.file.empty()) test::write_file(root.file("clip.mp4"), c.file);
    WriteCall call;
    call.roots.add(root.path());
    MetadataEdit edit = title_edit(root.file("clip.mp4"));
    edit.output = c.output;
    edit.rename_to = c.rename_to;

    Json result = call.write_one(edit);
    EXPECT_EQ(result["status"], c.status) << result.dump();
    EXPECT_EQ(result["error"], c.error ? Json(*c.error) : Json(nullptr));
    EXPECT_EQ(names_in(root.path()), c.after);
    EXPECT_EQ(test::read_file(root.file(c.folder) + "/inside/keep"), "kept");
    if (c.status == "Failed" && !c.file.empty()) {
      EXPECT_TRUE(test::read_file(root.file("clip.mp4")) == c.file);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Files the write may not replace

// A file without write permission is not replaced, not even by root, who could; a copy of it
// is made and written.
TEST(WriteFaults, ReadOnlyFileIsRefusedAndCanBeCopied) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  const Bytes seed = make_seed(dir);
  test::write_file(dir.file("clip.mp4"), seed);
  ASSERT_EQ(::chmod(dir.file("clip.mp4").c_str(), 0444), 0);
  WriteCall call;
  call.roots.add(dir.path());
  Json refused = call.write_one(title_edit(dir.file("clip.mp4")));
  EXPECT_EQ(refused["status"], "Failed") << refused.dump();
  EXPECT_EQ(refused["error"], "Tệp chỉ cho phép đọc, không được ghi đè: " + dir.file("clip.mp4"));
  EXPECT_TRUE(refused["backup_path"].is_null());
  EXPECT_TRUE(test::read_file(dir.file("clip.mp4")) == seed);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});

  MetadataEdit copy = title_edit(dir.file("clip.mp4"));
  copy.output = OutputMode::copy("");
  Json copied = call.write_one(copy);
  EXPECT_EQ(copied["status"], "Ok") << copied.dump();
  EXPECT_EQ(tags_of(dir.file("clip-edited.mp4")).title, "Tiêu đề mới");
  EXPECT_TRUE(test::read_file(dir.file("clip.mp4")) == seed);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("clip.mp4").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

}  // namespace
}  // namespace korvel
