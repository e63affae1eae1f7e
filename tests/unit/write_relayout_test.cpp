// Real clips in every layout a write meets, tagged by other tools (AtomicParsley, exiftool,
// mutagen) or by bytes, written by the update of one file, then read back by those tools and by
// FFmpeg: every tag, box and media packet is still there, and the new title with them.

#include <algorithm>
#include <functional>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/write_file.hpp"
#include "pipeline/tag_reader.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"
#include "support/tag_tools.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

using test::Bytes;
using test::span_of;
using test::TempDir;
using Json = nlohmann::json;

constexpr std::string_view kNewTitle = "Tiêu đề mới";

std::expected<void, std::string> tool(std::string_view program, std::vector<std::string> args) {
  auto out = test::run_tool(program, args);
  if (!out) return std::unexpected(out.error());
  return {};
}

std::expected<void, std::string> bytes_edit(
    const std::string& path,
    const std::function<std::expected<void, std::string>(std::string&)>& change) {
  Bytes bytes = test::read_file(path);
  if (auto done = change(bytes); !done) return done;
  test::write_file(path, bytes);
  return {};
}

// A fragmented clip: an empty moov with mvex, then one moof and mdat per key frame.
std::expected<void, std::string> make_fragmented(const std::string& path) {
  return tool(test::ffmpeg_path(), {"-y",
                                    "-v",
                                    "error",
                                    "-nostdin",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc=size=160x120:rate=10:duration=2",
                                    "-c:v",
                                    "mpeg4",
                                    "-g",
                                    "5",
                                    "-flags:v",
                                    "+bitexact",
                                    "-fflags",
                                    "+bitexact",
                                    "-map_metadata",
                                    "-1",
                                    "-metadata",
                                    "title=Cũ",
                                    "-movflags",
                                    "frag_keyframe+empty_moov",
                                    path});
}

// Nero-style chapters (udta/chpl): start times in 100 ns units and titles.
Bytes chapter_list() {
  auto entry = [](std::uint64_t start_ms, std::string_view title) {
    return test::u64(start_ms * 10000) + Bytes(1, static_cast<char>(title.size())) + Bytes(title);
  };
  return test::full_box("chpl", 0x01000000,
                        test::u32(0) + Bytes(1, '\x02') + entry(0, "Một") + entry(1500, "Hai"));
}

// An audiobook of three seconds with two chapters and an album, moov first.
std::expected<void, std::string> make_chaptered_m4b(const std::string& path) {
  if (auto made = test::make_clip(
          path, {.seconds = 3, .video = false, .faststart = false, .tags = {{"album", "Sách"}}});
      !made) {
    return made;
  }
  return bytes_edit(path, [](Bytes& b) -> std::expected<void, std::string> {
    if (auto added = test::add_to_udta(b, chapter_list()); !added) return added;
    return test::move_moov_first(b);
  });
}

Bytes xtra_box() {
  using test::xtra_int_entry;
  using test::xtra_text_entry;
  return test::box("Xtra", xtra_text_entry("WM/Director", u"Đạo diễn") +
                               xtra_int_entry("WM/SharedUserRating", 75) +
                               xtra_text_entry("WM/OtherTool", u"giữ nguyên"));
}

// XMP as a top-level uuid box, where exiftool reads it.
Bytes xmp_uuid_box() {
  const Bytes xmp_id = "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC";
  return test::box(
      "uuid", xmp_id +
                  "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                  "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                  "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                  "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq>"
                  "<rdf:li>Tác giả XMP</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF>"
                  "</x:xmpmeta><?xpacket end='w'?>");
}

// A tagged clip with moov at the end, changed by bytes, then the given boxes after moov.
std::expected<void, std::string> moov_last_then(
    const std::string& path, const Bytes& after_moov,
    const std::function<std::expected<void, std::string>(Bytes&)>& change = {}) {
  if (auto made = test::make_clip(path, {.faststart = false, .tags = {{"title", "Cũ"}}}); !made) {
    return made;
  }
  return bytes_edit(path, [&](Bytes& b) -> std::expected<void, std::string> {
    if (change) {
      if (auto done = change(b); !done) return done;
    }
    b += after_moov;
    return {};
  });
}

struct Clip {
  const char* name;
  const char* file;
  std::function<std::expected<void, std::string>(const std::string& path, const TempDir& dir)> make;
  bool remuxed = false;  // the native step cannot take it: FFmpeg's remux does
  Bytes kept = {};       // bytes no tool reads that the written file must still hold
};

std::vector<Clip> clips() {
  using Opts = test::ClipOptions;
  auto clip = [](Opts o) {
    return [o](const std::string& path, const TempDir&) { return test::make_clip(path, o); };
  };
  return {
      {"faststart, AtomicParsley (artist, comment, cover, padding after moov)", "ap.mp4",
       [](const std::string& path, const TempDir& dir) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {}); !made) return made;
         test::write_file(dir.file("cover.png"), test::tiny_png());
         return tool(test::kAtomicParsley,
                     {path, "--title", "Cũ", "--artist", "Nghệ sĩ", "--comment", "ghi chú",
                      "--artwork", dir.file("cover.png"), "--overWrite"});
       }},
      {"faststart, exiftool (items, QuickTime author, XMP in a top-level uuid)", "ex.mp4",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {}); !made) return made;
         return tool(test::kExiftool,
                     {"-q", "-overwrite_original", "-ItemList:Title=Cũ", "-ItemList:Artist=Ai đó",
                      "-UserData:Author=Tác giả", "-XMP-dc:Description=Mô tả", path});
       }},
      {"faststart m4a, mutagen (cover, freeform, 6-byte disk, tmpo, genre)", "song.m4a",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {.video = false}); !made) return made;
         return test::mutagen_write(
             path,
             "f['\\xa9nam'] = ['Cũ']\n"
             "f['\\xa9gen'] = ['Jazz']\n"
             "f['covr'] = [MP4Cover(bytes.fromhex('" +
                 [] {
                   std::string hex;
                   for (unsigned char c : test::tiny_png()) hex += fmt::format("{:02x}", c);
                   return hex;
                 }() +
                 "'), MP4Cover.FORMAT_PNG)]\n"
                 "f['----:com.apple.iTunes:MOOD'] = [MP4FreeForm(b'calm')]\n"
                 "f['disk'] = [(1, 2)]\n"
                 "f['tmpo'] = [120]\n");
       }},
      {"m4b with chapters and a cover (mutagen)", "book.m4b",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = make_chaptered_m4b(path); !made) return made;
         return test::mutagen_write(path,
                                    "f['covr'] = [MP4Cover(b'\\xff\\xd8\\xff\\xe0fakejpeg')]\n");
       }},
      {"moov last, no udta", "bare.mp4", clip({.faststart = false})},
      {".mov, moov first", "clip.mov", clip({.tags = {{"title", "Cũ"}, {"artist", "Ai"}}})},
      {"moov first, a free box at the end", "tail.mp4",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {.tags = {{"title", "Cũ"}}}); !made) return made;
         return bytes_edit(path, [](Bytes& b) -> std::expected<void, std::string> {
           b += test::box("free", Bytes(32, '\0'));
           return {};
         });
       }},
      {"moov first, Xtra properties by bytes", "xtra.mp4",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {.faststart = false, .tags = {{"title", "Cũ"}}});
             !made) {
           return made;
         }
         return bytes_edit(path, [](Bytes& b) -> std::expected<void, std::string> {
           if (auto added = test::add_to_udta(b, xtra_box()); !added) return added;
           return test::move_moov_first(b);
         });
       },
       false, test::xtra_text_entry("WM/OtherTool", u"giữ nguyên")},
      {"moov first, co64 chunk offsets", "wide.mp4",
       [](const std::string& path, const TempDir&) -> std::expected<void, std::string> {
         if (auto made = test::make_clip(path, {.faststart = false, .tags = {{"title", "Cũ"}}});
             !made) {
           return made;
         }
         return bytes_edit(path, [](Bytes& b) -> std::expected<void, std::string> {
           if (auto wide = test::chunk_offsets_as_co64(b); !wide) return wide;
           return test::move_moov_first(b);
         });
       }},
      // Boxes after moov: the in-place rewrite cannot take them, the relayout keeps them.
      {"moov last, 24 bytes of free after it", "free-tail.mp4",
       [](const std::string& path, const TempDir&) {
         return moov_last_then(path, test::box("free", Bytes(16, '\0')));
       }},
      {"moov last, skip and an XMP uuid after it", "uuid-tail.mp4",
       [](const std::string& path, const TempDir&) {
         return moov_last_then(path, test::box("skip", Bytes(8, '\0')) + xmp_uuid_box());
       }},
      {"moov last, co64 chunk offsets, padding in udta, free after moov", "padded.mp4",
       [](const std::string& path, const TempDir&) {
         return moov_last_then(path, test::box("free", Bytes(40, '\0')),
                               [](Bytes& b) -> std::expected<void, std::string> {
                                 if (auto wide = test::chunk_offsets_as_co64(b); !wide) return wide;
                                 return test::add_to_udta(b, test::box("free", Bytes(64, '\0')));
                               });
       },
       false, test::box("free", Bytes(64, '\0'))},
      {"fragmented (remuxed by FFmpeg)", "frag.mp4",
       [](const std::string& path, const TempDir&) { return make_fragmented(path); }, true},
  };
}

// The top-level boxes and the children of moov/udta, sorted: what a relayout keeps, in any
// place.
std::vector<std::string> box_inventory(std::string_view bytes) {
  std::vector<std::string> out = test::child_box_types(bytes, {});
  for (const std::string& t : test::child_box_types(bytes, {"moov"})) out.push_back("moov/" + t);
  for (const std::string& t : test::child_box_types(bytes, {"moov", "udta"})) {
    out.push_back("udta/" + t);
  }
  std::ranges::sort(out);
  return out;
}

// exiftool's tags that a write may change: where the media and the boxes lie, the file's own
// facts, the tag meta's handler and the edited title.
Json exiftool_kept(Json tags) {
  for (auto it = tags.begin(); it != tags.end();) {
    const std::string& key = it.key();
    const bool changes = key.starts_with("System:") || key.starts_with("ExifTool:") ||
                         key == "SourceFile" || key.ends_with(":MediaDataOffset") ||
                         // the tag meta's handler, which every write rebuilds
                         key == "QuickTime:HandlerVendorID" ||
                         // a QuickTime track has two handlers (media, data), of which exiftool
                         // shows one, depending on where the track lies in the file
                         (key.starts_with("Track") && key.find(":Handler") != std::string::npos) ||
                         key.ends_with(":Title");
    it = changes ? tags.erase(it) : std::next(it);
  }
  return tags;
}

TEST(WriteRelayout, EveryLayoutKeepsEveryTagBoxAndPacket) {
  KORVEL_REQUIRE_TAG_TOOLS();
  for (const Clip& c : clips()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file(c.file);
    auto made = c.make(path, dir);
    ASSERT_TRUE(made.has_value()) << made.error();
    std::filesystem::remove(dir.file("cover.png"));
    const Bytes before = test::read_file(path);
    auto hashes = test::stream_hashes(path);
    auto mutagen = test::mutagen_tags(path);
    auto exif = test::exiftool_tags(path);
    ASSERT_TRUE(hashes) << hashes.error();
    ASSERT_TRUE(mutagen) << mutagen.error();
    ASSERT_TRUE(exif) << exif.error();
    const StandardFields fields = read_current_tags(span_of(before));

    WriteResult result =
        write_one_file(test::title_edit(path, std::string(kNewTitle)), test::ffmpeg_path(), false);
    ASSERT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
    EXPECT_TRUE(result.normalized);
    EXPECT_TRUE(result.normalize_duration_ms.has_value());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "something was left beside the file";
    const Bytes after = test::read_file(path);

    // The media, packet by packet.
    EXPECT_EQ(test::stream_hashes(path), hashes);
    // Every tag the other tools see, the title changed.
    Json expected = *mutagen;
    expected["tags"]["\u00a9nam"] = {kNewTitle};
    auto mutagen_after = test::mutagen_tags(path);
    ASSERT_TRUE(mutagen_after.has_value()) << mutagen_after.error();
    if (c.remuxed) expected["tags"].erase("\u00a9too");  // FFmpeg names itself
    if (c.remuxed) mutagen_after->at("tags").erase("\u00a9too");
    EXPECT_EQ(*mutagen_after, expected);
    auto exif_after = test::exiftool_tags(path);
    ASSERT_TRUE(exif_after.has_value());
    EXPECT_EQ((*exif_after)["ItemList:Title"], kNewTitle);
    // korvel's own fields, the title changed.
    StandardFields expected_fields = fields;
    expected_fields.title = std::string(kNewTitle);
    EXPECT_EQ(read_current_tags(span_of(after)), expected_fields);
    EXPECT_EQ(test::child_box_types(after, {}).back(), "moov");
    EXPECT_NE(after.find(c.kept), std::string::npos);
    if (c.remuxed) continue;

    // Natively: every top-level box but moov, byte for byte and in its order, and every other
    // box and tag exiftool reads, as they were.
    EXPECT_EQ(test::top_level_boxes_but_moov(after), test::top_level_boxes_but_moov(before));
    // The write adds the tag meta (and udta) where the file had none.
    auto boxes_before = box_inventory(before);
    for (const char* added : {"moov/udta", "udta/meta"}) {
      if (std::ranges::find(boxes_before, added) == boxes_before.end()) {
        boxes_before.push_back(added);
      }
    }
    std::ranges::sort(boxes_before);
    EXPECT_EQ(box_inventory(after), boxes_before);
    const Json kept_after = exiftool_kept(*exif_after);
    const Json kept_before = exiftool_kept(*exif);
    for (auto it = kept_before.begin(); it != kept_before.end(); ++it) {
      EXPECT_EQ(kept_after.contains(it.key()) ? kept_after[it.key()] : Json(), it.value())
          << it.key();
    }
  }
}

TEST(WriteRelayout, ARemuxThatLosesTagsIsNotKept) {
  KORVEL_REQUIRE_TAG_TOOLS();
  TempDir dir;
  const std::string path = dir.file("frag.mp4");
  ASSERT_TRUE(make_fragmented(path));
  // mutagen follows the fragments' offsets as it writes; FFmpeg's remux keeps no cover.
  ASSERT_TRUE(test::mutagen_write(path, "f['covr'] = [MP4Cover(b'\\xff\\xd8\\xff\\xe0jpeg')]\n"));
  const Bytes before = test::read_file(path);

  WriteResult result = write_one_file(test::title_edit(path), test::ffmpeg_path(), false);
  EXPECT_EQ(result.status, WriteStatus::Fallback) << result.to_json().dump();
  EXPECT_EQ(result.fallback_level, FallbackLevel::L3);
  EXPECT_TRUE(result.normalized);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_THAT(*result.error, ::testing::HasSubstr("phim phân mảnh"));
  EXPECT_THAT(*result.error, ::testing::HasSubstr("ilst/covr"));
  EXPECT_EQ(test::read_file(path), before);
  EXPECT_EQ(result.sidecar_path, path + ".korvel.json");
}

}  // namespace
}  // namespace korvel
