// What a write leaves alone stays as it was: real clips tagged by another writer (mutagen) and
// by bytes keep every item and Windows property the edit does not touch, byte for byte, and the
// media packets; the forms other writers use for the disc pair and the genre read as such.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/write_file.hpp"
#include "pipeline/be.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/process.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::Bytes;
using test::TempDir;

constexpr const char* kPython = "/usr/bin/python3";

bool have_mutagen() {
  auto out = platform::run_process(kPython, {"-c", "import mutagen"});
  return out && out->exit_status == 0;
}

// Runs a Python snippet with the file's path as sys.argv[1]; answers its standard output.
std::string python(const std::string& code, const std::string& path) {
  auto out = platform::run_process(kPython, {"-c", code, path});
  EXPECT_TRUE(out && out->exit_status == 0) << (out ? out->stderr_bytes : "not started");
  return out ? out->stdout_bytes : "";
}

// A box found by its path from the top of the file (meta's version word skipped).
struct Span {
  std::size_t offset = 0;
  std::size_t size = 0;
};

std::optional<Span> find_path(const Bytes& b, const std::vector<std::string>& path,
                              std::vector<Span>* ancestors = nullptr) {
  std::size_t begin = 0, end = b.size();
  std::optional<Span> found;
  for (const std::string& type : path) {
    found.reset();
    for (std::size_t at = begin; at + 8 <= end;) {
      const std::size_t size = be::u32(reinterpret_cast<const std::uint8_t*>(b.data() + at));
      if (size < 8 || size > end - at) break;
      if (b.compare(at + 4, 4, type) == 0) {
        found = Span{at, size};
        break;
      }
      at += size;
    }
    if (!found) return std::nullopt;
    if (ancestors) ancestors->push_back(*found);
    begin = found->offset + (type == "meta" ? 12 : 8);
    end = found->offset + found->size;
  }
  return found;
}

// Puts `extra` at the end of the box at `path`, growing it and every box around it. Only for
// files whose moov ends the file, so that no chunk offset moves.
Bytes append_into(Bytes b, const std::vector<std::string>& path, const Bytes& extra) {
  std::vector<Span> chain;
  auto target = find_path(b, path, &chain);
  EXPECT_TRUE(target);
  if (!target) return b;
  b.insert(target->offset + target->size, extra);
  for (const Span& s : chain) {
    const Bytes grown = test::u32(static_cast<std::uint32_t>(s.size + extra.size()));
    b.replace(s.offset, 4, grown);
  }
  return b;
}

// The child boxes of the box at path, each as its bytes.
std::vector<Bytes> children_of(const Bytes& b, const std::vector<std::string>& path) {
  std::vector<Bytes> out;
  auto box = find_path(b, path);
  if (!box) return out;
  const std::size_t header = path.back() == "meta" ? 12 : 8;
  for (std::size_t at = box->offset + header; at + 8 <= box->offset + box->size;) {
    const std::size_t size = be::u32(reinterpret_cast<const std::uint8_t*>(b.data() + at));
    if (size < 8) break;
    out.push_back(b.substr(at, size));
    at += size;
  }
  return out;
}

// The Xtra entries, each as its bytes (size, name length, name, value count, values).
std::vector<Bytes> xtra_entries(const Bytes& b) {
  std::vector<Bytes> out;
  auto xtra = find_path(b, {"moov", "udta", "Xtra"});
  if (!xtra) return out;
  for (std::size_t at = xtra->offset + 8; at + 8 <= xtra->offset + xtra->size;) {
    const std::size_t size = be::u32(reinterpret_cast<const std::uint8_t*>(b.data() + at));
    if (size < 12) break;
    out.push_back(b.substr(at, size));
    at += size;
  }
  return out;
}

StandardFields tags_of(const Bytes& b) {
  return read_current_tags(test::span_of(b));
}

// ffprobe's hash of every packet of every stream, with its stream and time.
std::string packet_hashes(const std::string& path) {
  auto out = platform::run_process(
      test::ffprobe_path(), {"-v", "error", "-show_entries", "packet=stream_index,pts,data_hash",
                             "-show_data_hash", "MD5", "-of", "csv", path});
  EXPECT_TRUE(out && out->exit_status == 0);
  return out ? out->stdout_bytes : "";
}

// exiftool's listing of the file's tags, one "[group] name : value" line each.
std::string exiftool_tags(const std::string& path) {
  auto out = platform::run_process("/usr/bin/exiftool", {"-s", "-G1", "-a", path});
  EXPECT_TRUE(out && out->exit_status == 0);
  return out ? out->stdout_bytes : "";
}

bool have_exiftool() {
  return fs::exists("/usr/bin/exiftool");
}

const Bytes kDirectorTwice =
    test::xtra_entry("WM/Director", 2,
                     test::xtra_value(8, test::utf16le(u"Ann") + test::u16(0)) +
                         test::xtra_value(8, test::utf16le(u"Bo") + test::u16(0)));

// A clip with mdat before moov, tagged by mutagen (artist, a 6-byte disc pair, two comments, a
// freeform item, a cover), then by bytes: a numeric genre, a title with a second data atom and
// an Xtra whose director holds two values.
Bytes tagged_clip(const TempDir& dir) {
  const std::string path = dir.file("seed.mp4");
  EXPECT_TRUE(test::make_clip(path, {.seconds = 1, .faststart = false, .tags = {{"title", "Cũ"}}}));
  python(R"(import sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
f = MP4(sys.argv[1])
f["\xa9ART"] = ["Artist"]
f["disk"] = [(1, 2)]
f["\xa9cmt"] = ["one", "two"]
f["----:com.apple.iTunes:MOOD"] = [MP4FreeForm(b"calm")]
f["covr"] = [MP4Cover(b"\x89PNG fake", MP4Cover.FORMAT_PNG)]
f.save())",
         path);
  Bytes b = test::read_file(path);
  b = append_into(
      b, {"moov", "udta", "meta", "ilst"},
      test::ilst_item("gnre", 0, test::u16(18)) +
          test::box("\xA9wrt", test::data_atom(1, "First") + test::data_atom(1, "Second")));
  b = append_into(
      b, {"moov", "udta"},
      test::box("Xtra", kDirectorTwice + test::xtra_int_entry("WM/SharedUserRating", 50)));
  return b;
}

TEST(WriteCarryOver, FieldsTheEditLeavesAloneKeepTheirBytes) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  if (!have_mutagen()) GTEST_SKIP() << "python3-mutagen is missing (scripts/setup installs it)";
  TempDir dir;
  const Bytes before = tagged_clip(dir);
  const std::string path = dir.file("clip.mp4");
  test::write_file(path, before);

  // Read as the other writers meant them.
  const StandardFields read = tags_of(before);
  EXPECT_EQ(read.part_of_set, (DiscPair{1, 2}));
  EXPECT_EQ(read.genre, "Rock");
  EXPECT_EQ(read.directors, "Ann");
  EXPECT_EQ(read.composers, "First");

  MetadataEdit edit;
  edit.path = path;
  edit.set.title = "New";
  edit.set.mood = "Vui";
  WriteResult result = write_one_file(edit, test::ffmpeg_path(), false);
  ASSERT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
  const Bytes after = test::read_file(path);

  // Every item but the title, and every Xtra entry, is still there with its bytes.
  const std::vector<Bytes> items_after = children_of(after, {"moov", "udta", "meta", "ilst"});
  for (const Bytes& item : children_of(before, {"moov", "udta", "meta", "ilst"})) {
    if (item.compare(4, 4, "\xA9nam") == 0) continue;
    EXPECT_NE(std::find(items_after.begin(), items_after.end(), item), items_after.end())
        << "item " << item.substr(4, 4) << " lost or changed";
  }
  const std::vector<Bytes> entries_after = xtra_entries(after);
  for (const Bytes& entry : xtra_entries(before)) {
    EXPECT_NE(std::find(entries_after.begin(), entries_after.end(), entry), entries_after.end());
  }
  EXPECT_EQ(tags_of(after).title, "New");
  EXPECT_EQ(tags_of(after).mood, "Vui");
  const std::string hashes = packet_hashes(path);
  EXPECT_NE(hashes.find("MD5:"), std::string::npos);
  EXPECT_EQ(hashes, packet_hashes(dir.file("seed.mp4")));

  // mutagen sees what it wrote, with the new title.
  EXPECT_EQ(python(R"(import sys
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
print(f["\xa9nam"], f["\xa9ART"], f["disk"], f["\xa9cmt"], bytes(f["----:com.apple.iTunes:MOOD"][0]),
      bytes(f["covr"][0]), f["\xa9wrt"], f["\xa9gen"])
)",
                   path),
            "['New'] ['Artist'] [(1, 2)] ['one', 'two'] b'calm' b'\\x89PNG fake' ['First', "
            "'Second'] ['Rock']\n");

  // exiftool reads the kept items and properties too.
  if (have_exiftool()) {
    const std::string listed = exiftool_tags(path);
    for (const char* line : {"[ItemList]      Title                           : New",
                             "[ItemList]      DiskNumber                      : 1 of 2",
                             "[ItemList]      Genre                           : Rock",
                             "[ItemList]      Composer                        : First",
                             "[iTunes]        Mood                            : calm",
                             "[Microsoft]     SharedUserRating                : 50",
                             "[Microsoft]     Mood                            : Vui"}) {
      EXPECT_NE(listed.find(line), std::string::npos) << line << " not in\n" << listed;
    }
    EXPECT_NE(listed.find("Director"), std::string::npos) << listed;
  }
}

// Writing the genre or the disc pair replaces every form of it; the pair in its 8-byte form.
TEST(WriteCarryOver, WrittenGenreAndDiscReplaceTheOtherForms) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  if (!have_mutagen()) GTEST_SKIP() << "python3-mutagen is missing (scripts/setup installs it)";
  TempDir dir;
  const Bytes seed = tagged_clip(dir);
  struct Case {
    const char* what;
    std::function<void(MetadataEdit&)> edit;
    std::vector<std::string> gone;  // item codes no longer in ilst
    std::string genre;              // what mutagen reads as the genre
  } cases[] = {
      {"set genre", [](MetadataEdit& e) { e.set.genre = "Jazz"; }, {"gnre"}, "['Jazz']"},
      {"clear genre", [](MetadataEdit& e) { e.clear = {"genre"}; }, {"gnre", "\xA9gen"}, "None"},
      {"set disc",
       [](MetadataEdit& e) {
         e.set.part_of_set = DiscPair{3, 4};
       },
       {},
       "['Rock']"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("clip.mp4");
    test::write_file(path, seed);
    MetadataEdit edit;
    edit.path = path;
    c.edit(edit);
    WriteResult result = write_one_file(edit, test::ffmpeg_path(), false);
    ASSERT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
    const Bytes after = test::read_file(path);
    for (const std::string& code : c.gone) {
      EXPECT_FALSE(find_path(after, {"moov", "udta", "meta", "ilst", code})) << code;
    }
    auto disk = find_path(after, {"moov", "udta", "meta", "ilst", "disk"});
    ASSERT_TRUE(disk);
    // 8 bytes of header, 16 of data atom header, then the pair: 6 bytes as mutagen wrote it
    // unless the edit wrote it.
    EXPECT_EQ(disk->size, edit.set.part_of_set ? 32u : 30u);
    EXPECT_EQ(python(R"(import sys
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
print(f.get("\xa9gen"))
)",
                     path),
              c.genre + "\n");
    const StandardFields read = tags_of(after);
    EXPECT_EQ(read.part_of_set, edit.set.part_of_set.value_or(DiscPair{1, 2}));
  }
}

}  // namespace
}  // namespace korvel
