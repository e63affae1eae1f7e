/*
 * Tests scanning a folder for video files, and the directory walker beneath it. The Scan fixture
 * bundles a recording event sink, a TrustedRoots and an AppHandle built on that sink, and calls
 * korvel_scan_folder, whose JSON result holds root, recursive, files, total and errors. The cases
 * cover which names count, byte order of the sorted list, symlinks, paths that keep the root as
 * sent, names that are not UTF-8, progress events, failed emits, bad roots and unreadable folders.
 * The last test checks walk_directory's order, depth and entry kinds directly.
 */
#include "commands/scan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app.hpp"
#include "paths.hpp"
#include "platform/dir_walk.hpp"
#include "platform/file.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Keeps each emitted event both parsed and raw; built with deliver false, emit reports that
// delivery failed.
class RecordingSink : public EventSink {
 public:
  explicit RecordingSink(bool deliver = true) : deliver_(deliver) {}
  bool emit(std::string_view event, std::string payload_json) override {
    // parse throws on text that is not JSON, so every payload the scan emits must be valid JSON.
    events.push_back({std::string(event), nlohmann::ordered_json::parse(payload_json)});
    raw.push_back(std::move(payload_json));
    return deliver_;
  }
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
  };
  std::vector<Event> events;
  std::vector<std::string> raw;

 private:
  bool deliver_;
};

struct Scan {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  TrustedRoots roots;
  // The app holds its own pointer to the sink, so a test that swaps sink must also set app.events,
  // as 852 and 853 do.
  AppHandle app{sink, {}};

  Result<nlohmann::ordered_json> run(const std::string& root, bool recursive) {
    return korvel_scan_folder(root, recursive, roots, app);
  }
  std::vector<std::string> files(const std::string& root, bool recursive) {
    auto result = run(root, recursive);
    // The failure is recorded but not fatal, and the empty list returned lets the caller's
    // comparison fail visibly.
    EXPECT_TRUE(result.has_value());
    if (!result) return {};
    return (*result)["files"].get<std::vector<std::string>>();
  }
};

void touch(const std::string& path) {
  // Parent folders are created first, so names such as "sub/d.m4v" build the tree they name.
  fs::create_directories(fs::path(path).parent_path());
  test::write_file(path, "");
}

using Paths = std::vector<std::string>;

TEST(ScanFolder, RecursiveAndFlat) {
  test::TempDir dir;
  const std::string& root = dir.path();
  for (const char* name : {"a.mp4", "B.MOV", "c.txt", "sub/d.m4v"}) touch(dir.file(name));

  Scan scan;
  auto result = scan.run(root, true);
  ASSERT_TRUE(result.has_value());
  nlohmann::ordered_json expected;
  expected["root"] = root;
  expected["recursive"] = true;
  // Files are sorted by bytes: 'B' (0x42) comes before 'a' (0x61).
  expected["files"] = Paths{root + "/B.MOV", root + "/a.mp4", root + "/sub/d.m4v"};
  expected["total"] = 3;
  expected["errors"] = 0;
  // Comparing dump() strings checks key order as well as values.
  EXPECT_EQ(result->dump(), expected.dump());

  auto flat = scan.run(root, false);
  ASSERT_TRUE(flat.has_value());
  // Without recursion sub/d.m4v is left out and total drops to 2.
  EXPECT_EQ((*flat)["files"], (Paths{root + "/B.MOV", root + "/a.mp4"}));
  EXPECT_EQ((*flat)["recursive"], false);
  EXPECT_EQ((*flat)["total"], 2);
}

TEST(ScanFolder, WhichNamesCount) {
  test::TempDir dir;
  // Going by these cases, a name counts when its text after the last dot is mp4, m4v, mov or m4b
  // in any case and that dot is not the first character; a trailing space or a further ".part"
  // makes it fail.
  const std::map<std::string, bool> names = {
      {".mp4", false},  {"x.mp4.part", false}, {"a.tar.mp4", true}, {"a.", false},
      {"noext", false}, {"song.mp3", false},   {"Y.M4B", true},     {"z.Mp4", true},
      {"e.m4v", true},  {"f.mov", true},       {"g.mov ", false},   {"mp4", false},
      {"..mp4", true},  // the last dot is not the first character
  };
  Paths expected;
  for (const auto& [name, listed] : names) {
    touch(dir.file(name));
    if (listed) expected.push_back(dir.file(name));
  }
  std::ranges::sort(expected);
  Scan scan;
  EXPECT_EQ(scan.files(dir.path(), false), expected);
}

TEST(ScanFolder, FolderNamedLikeAVideoIsWalkedNotListed) {
  test::TempDir dir;
  touch(dir.file("x.mp4/in.mp4"));
  Scan scan;
  // The folder x.mp4 is entered but never listed, and a flat scan does not reach the file inside.
  EXPECT_EQ(scan.files(dir.path(), true), Paths{dir.file("x.mp4/in.mp4")});
  EXPECT_EQ(scan.files(dir.path(), false), Paths{});
}

TEST(ScanFolder, LinksInsideAreNotFollowedButALinkRootIs) {
  test::TempDir dir;
  const std::string root = dir.file("root");
  touch(root + "/real.mp4");
  touch(dir.file("outside/far.mp4"));
  fs::create_symlink(root + "/real.mp4", root + "/link.mp4");
  fs::create_symlink(dir.file("outside"), root + "/linkdir");
  fs::create_symlink(dir.file("nowhere.mp4"), root + "/dead.mp4");

  Scan scan;
  // A link to a file, a link to a folder outside and a dangling link are all left out.
  EXPECT_EQ(scan.files(root, true), Paths{root + "/real.mp4"});

  const std::string link_root = dir.file("root-link");
  fs::create_symlink(root, link_root);
  // A root that is itself a link is followed, and the listed paths keep the link's name.
  EXPECT_EQ(scan.files(link_root, true), Paths{link_root + "/real.mp4"});
}

TEST(ScanFolder, PathsKeepTheRootAsSent) {
  test::TempDir dir;
  touch(dir.file("a.mp4"));
  touch(dir.file("sub/b.mp4"));
  Scan scan;
  const std::string root = dir.path() + "/";
  auto result = scan.run(root, true);
  ASSERT_TRUE(result.has_value());
  // The root is echoed as sent, trailing slash included, but the file paths come out with no
  // double slash.
  EXPECT_EQ((*result)["root"], root);
  EXPECT_EQ((*result)["files"], (Paths{dir.file("a.mp4"), dir.file("sub/b.mp4")}));

  const std::string dotted = dir.path() + "/./sub";
  // The "/./" part stays in the listed paths; the root is not made canonical.
  EXPECT_EQ(scan.files(dotted, false), Paths{dotted + "/b.mp4"});
}

TEST(ScanFolder, SortsByUtf8Bytes) {
  test::TempDir dir;
  for (const char* name : {"é.mp4", "a/x.mp4", "a.mp4", "Z.mp4", "a b.mp4"}) touch(dir.file(name));
  Scan scan;
  // Space (0x20) sorts before '.' (0x2E), which sorts before '/' (0x2F), and the first byte of é
  // (0xC3) comes after all ASCII.
  EXPECT_EQ(scan.files(dir.path(), true),
            (Paths{dir.file("Z.mp4"), dir.file("a b.mp4"), dir.file("a.mp4"), dir.file("a/x.mp4"),
                   dir.file("é.mp4")}));
}

// A name that is not UTF-8 has no text of its own (with U+FFFD it would name the file beside
// it), so it is passed over as an error, and so is every file in a folder with such a name.
TEST(ScanFolder, NameThatIsNotUtf8IsLeftOutAsAnError) {
  test::TempDir dir;
  touch(dir.file("bad\xFF.mp4"));
  touch(dir.file("bad\xEF\xBF\xBD.mp4"));
  fs::create_directories(dir.file("sub\xFF"));
  touch(dir.file("sub\xFF/a.mp4"));
  touch(dir.file("sub\xFF/b.mp4"));
  Scan scan;
  auto result = scan.run(dir.path(), true);
  ASSERT_TRUE(result.has_value());
  // Only the name that really holds U+FFFD is listed; bad\xFF.mp4 and the two files in sub\xFF
  // give the 3 errors.
  EXPECT_EQ((*result)["files"], Paths{dir.file("bad\xEF\xBF\xBD.mp4")});
  EXPECT_EQ((*result)["errors"], 3);
  EXPECT_NO_THROW((void)result->dump());
  // One listed file gives two events: the first file and the final count.
  ASSERT_EQ(scan.sink->events.size(), 2u);
  EXPECT_EQ(scan.sink->events[0].payload["current_path"], dir.file("bad\xEF\xBF\xBD.mp4"));
}

TEST(ScanFolder, ProgressEvents) {
  struct Case {
    int files;
    std::vector<int> counts;
  };
  // Going by these counts, events come for the first file, each 50th file and once more at the end
  // with the total, so 50 files give 1, 50, 50 and an empty folder gives none.
  const Case cases[] = {{120, {1, 50, 100, 120}}, {50, {1, 50, 50}}, {1, {1, 1}}, {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    test::TempDir dir;
    // notes.txt is walked but not counted, so the counts are of video files only.
    touch(dir.file("notes.txt"));
    for (int i = 0; i < c.files; ++i) touch(dir.file(fmt::format("v{:03}.mp4", i)));
    Scan scan;
    auto result = scan.run(dir.path(), true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["total"], c.files);

    std::vector<int> counts;
    for (const auto& e : scan.sink->events) {
      EXPECT_EQ(e.name, "korvel://scan-progress");
      counts.push_back(e.payload["count"].get<int>());
    }
    EXPECT_EQ(counts, c.counts);
    if (c.files == 0) continue;
    const std::string last = dir.file(fmt::format("v{:03}.mp4", c.files - 1));
    // The raw payload is checked for key order and compact form; the final event names the last
    // file in sorted order.
    EXPECT_EQ(scan.sink->raw.back(),
              "{\"count\":" + std::to_string(c.files) + ",\"current_path\":\"" + last + "\"}");
    const auto first = scan.sink->events.front().payload["current_path"].get<std::string>();
    const auto files = (*result)["files"].get<Paths>();
    // Only membership is checked for the first event, since which file the walk meets first is not
    // fixed.
    EXPECT_TRUE(std::ranges::find(files, first) != files.end());
  }
}

TEST(ScanFolder, EmptyFolderIsTrustedWithoutEvents) {
  test::TempDir dir;
  Scan scan;
  auto result = scan.run(dir.path(), true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["files"], Paths{});
  EXPECT_EQ((*result)["total"], 0);
  EXPECT_EQ((*result)["errors"], 0);
  EXPECT_TRUE(scan.sink->events.empty());
  // An empty folder still adds its canonical path to roots.
  EXPECT_EQ(scan.roots.entries(), Paths{*platform::canonical_path(dir.path())});
}

TEST(ScanFolder, FailedEmitIsIgnored) {
  test::TempDir dir;
  touch(dir.file("a.mp4"));
  Scan scan;
  scan.sink = std::make_shared<RecordingSink>(false);
  scan.app.events = scan.sink;
  auto result = scan.run(dir.path(), true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["total"], 1);
  // A false return from emit does not stop the scan, which still sends both events and finishes.
  EXPECT_EQ(scan.sink->events.size(), 2u);
}

TEST(ScanFolder, BadRootIsRejectedBeforeAnything) {
  test::TempDir dir;
  touch(dir.file("clip.mp4"));
  struct Case {
    std::string root;
    std::string message;
  };
  // An empty root is reported as a missing folder; in every case nothing is emitted and no root is
  // added.
  const Case cases[] = {
      {dir.file("missing"), "Thư mục không tồn tại: " + dir.file("missing")},
      {dir.file("clip.mp4"), "Đường dẫn không phải thư mục: " + dir.file("clip.mp4")},
      {"", "Thư mục không tồn tại: "},
  };
  for (const auto& c : cases) {
    Scan scan;
    auto result = scan.run(c.root, true);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), AppError::Kind::Other);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_TRUE(scan.sink->events.empty());
    EXPECT_TRUE(scan.roots.entries().empty());
  }
}

TEST(ScanFolder, UnreadableSubfolderCountsOneError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder; a denial cannot be staged";
  test::TempDir dir;
  touch(dir.file("a.mp4"));
  touch(dir.file("locked/b.mp4"));
  // Mode 0 stops the walk from listing locked, which counts as one error and loses b.mp4.
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
  Scan scan;
  auto result = scan.run(dir.path(), true);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)["errors"], 1);
  EXPECT_EQ((*result)["files"], Paths{dir.file("a.mp4")});

  ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
  auto locked_root = scan.run(dir.path(), true);
  ::chmod(dir.path().c_str(), 0700);
  ASSERT_TRUE(locked_root.has_value());
  // Even an unreadable root succeeds, with one error and nothing listed.
  EXPECT_EQ((*locked_root)["errors"], 1);
  EXPECT_EQ((*locked_root)["total"], 0);
}

TEST(DirWalk, RootFirstThenEachFolderBeforeItsEntries) {
  test::TempDir dir;
  touch(dir.file("a/b/c.txt"));
  touch(dir.file("a/d.txt"));
  touch(dir.file("e.txt"));
  fs::create_symlink(dir.file("a"), dir.file("link"));

  auto walk = [&](std::optional<std::size_t> max_depth) {
    std::vector<platform::WalkEntry> entries;
    platform::walk_directory(dir.path(), max_depth, [&](const platform::WalkItem& item) {
      // Every item must be an entry; a walk error here would fail the test.
      ASSERT_TRUE(std::holds_alternative<platform::WalkEntry>(item));
      entries.push_back(std::get<platform::WalkEntry>(item));
    });
    return entries;
  };

  const auto all = walk(std::nullopt);
  // The link to a is reported once as a Symlink and not entered, so a's contents appear only once.
  ASSERT_EQ(all.size(), 7u);  // root, a, a/b, a/b/c.txt, a/d.txt, e.txt, link
  EXPECT_EQ(all[0].path, dir.path());
  EXPECT_EQ(all[0].depth, 0u);
  EXPECT_EQ(all[0].kind, platform::EntryKind::Directory);
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < all.size(); ++i) index[all[i].path] = i;
  EXPECT_LT(index.at(dir.file("a")), index.at(dir.file("a/b")));
  EXPECT_LT(index.at(dir.file("a/b")), index.at(dir.file("a/b/c.txt")));
  EXPECT_LT(index.at(dir.file("a")), index.at(dir.file("a/d.txt")));
  EXPECT_EQ(all[index.at(dir.file("a/b/c.txt"))].depth, 3u);
  EXPECT_EQ(all[index.at(dir.file("a/b/c.txt"))].name, "c.txt");
  EXPECT_EQ(all[index.at(dir.file("link"))].kind, platform::EntryKind::Symlink);
  EXPECT_EQ(all[index.at(dir.file("e.txt"))].kind, platform::EntryKind::File);

  const auto flat = walk(1);
  // Depth 1 keeps the root and its direct children and does not descend into a.
  EXPECT_EQ(flat.size(), 4u);  // root, a, e.txt, link
  for (const auto& e : flat) EXPECT_LE(e.depth, 1u);
}

}  // namespace
}  // namespace korvel
