// Writes the fuzz targets' starting corpus: small real clips made with the LGPL FFmpeg and tagged
// with the independent tools, byte-level variants of them, and box fixtures built in code.
//   make_fuzz_corpus OUT_FOLDER
// OUT_FOLDER gets media/ (files for every target that reads a movie) and edits/ (edit texts).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/fields.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"
#include "support/movie_boxes.hpp"
#include "support/tag_tools.hpp"

namespace fs = std::filesystem;
using namespace korvel::test;

namespace {

// Counts failed steps, which are reported but do not stop the remaining steps. main exits with 1
// when any step failed.
int failures = 0;

void check(const std::string& what, const std::expected<void, std::string>& done) {
  if (!done) {
    std::fprintf(stderr, "make_fuzz_corpus: %s: %s\n", what.c_str(), done.error().c_str());
    ++failures;
  }
}

void check(const std::string& what, const std::expected<std::string, std::string>& done) {
  // The tool's output is discarded; only its error, if any, is reported.
  if (!done) check(what, std::expected<void, std::string>(std::unexpect, done.error()));
}

// A short clip: three video frames and a few audio frames keep each file near 10 KB.
ClipOptions short_clip(bool faststart) {
  // With faststart false, moov ends the file; the byte variants are made from such a clip.
  ClipOptions options;
  options.seconds = 0.3;
  options.faststart = faststart;
  options.tags = {{"title", "Fuzz clip"}, {"artist", "Corpus"}, {"comment", "made for fuzzing"}};
  return options;
}

// Variants of one moov-last clip's bytes, each written beside it.
void write_byte_variants(const fs::path& media, const std::string& moov_last) {
  // Each variant starts from its own copy. The edits assign to bytes only on success, so a failed
  // edit still writes an unchanged copy.
  std::string co64 = moov_last;
  check("co64", chunk_offsets_as_co64(co64));
  write_file(media / "co64.mp4", co64);

  std::string first = moov_last;
  check("moov first", move_moov_first(first));
  write_file(media / "moov-first-native.mp4", first);

  std::string xtra = moov_last;
  const Bytes entries = concat(
      {xtra_text_entry("WM/SubTitle", u"Phụ đề"), xtra_int_entry("WM/SharedUserRating", 75)});
  check("xtra", add_to_udta(xtra, box("Xtra", entries)));
  write_file(media / "xtra.mp4", xtra);

  // These two variants put boxes after the final moov.
  write_file(media / "trailing-free.mp4", moov_last + box("free", std::string(24, '\0')));
  write_file(media / "trailing-skip-uuid.mp4",
             moov_last + box("skip", "pad") + box("uuid", std::string(16, '\x11') + "data"));
  // moov is last, so cutting the final 100 bytes leaves moov claiming more than the file holds.
  write_file(media / "cut-short.mp4", moov_last.substr(0, moov_last.size() - 100));
}

void write_real_clips(const fs::path& media) {
  // Without the tools no real clip is made. This counts as one failure, and the built fixtures and
  // edits are still written.
  if (auto missing = tag_tools_missing()) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", missing->c_str());
    ++failures;
    return;
  }
  check("faststart", make_clip((media / "faststart.mp4").string(), short_clip(true)));
  check("moov last", make_clip((media / "moov-last.mp4").string(), short_clip(false)));
  check("mov", make_clip((media / "quicktime.mov").string(), short_clip(false)));
  ClipOptions bare = short_clip(true);
  bare.tags = {};
  check("untagged", make_clip((media / "untagged.m4v").string(), bare));
  check("audiobook", make_audiobook((media / "audiobook.m4b").string(), 0.3));

  write_byte_variants(media, read_file((media / "moov-last.mp4").string()));

  const std::string ap = (media / "atomicparsley.mp4").string();
  // copy_file throws when the destination exists, so it relies on main clearing the output folder
  // first.
  fs::copy_file(media / "untagged.m4v", ap);
  check("AtomicParsley", run_tool(kAtomicParsley, {ap, "--title", "AP title", "--genre", "Drama",
                                                   "--tracknum", "3/9", "--overWrite"}));
  const std::string exif = (media / "exiftool.mp4").string();
  fs::copy_file(media / "moov-last.mp4", exif);
  check("exiftool", run_tool(kExiftool, {"-overwrite_original", "-Title=Exif title",
                                         "-Comment=exif comment", exif}));
  const std::string covers = (media / "covers.m4b").string();
  fs::copy_file(media / "audiobook.m4b", covers);
  // The cover goes through a temporary file whose path the Python script opens inside a
  // single-quoted literal. The file is removed afterwards.
  const fs::path png = media / "cover.png.tmp";
  write_file(png.string(), tiny_png());
  check("mutagen", mutagen_write(covers, "f['covr'] = [MP4Cover(open('" + png.string() +
                                             "', 'rb').read(), "
                                             "imageformat=MP4Cover.FORMAT_PNG)]\n"
                                             "f['----:com.apple.iTunes:MOOD'] = "
                                             "[MP4FreeForm(b'calm')]\n"
                                             "f['\\xa9nam'] = ['Cover']"));
  fs::remove(png);
}

void write_built_fixtures(const fs::path& media) {
  // A moov with a header, one video trak and one audio trak, and no media data behind it.
  const Bytes moov = box(
      "moov", {mvhd(0, 1000, 5000),
               trak(tkhd(0, 1, fixed(640), fixed(480)), "vide", {visual_entry("avc1", 640, 480)}),
               trak(tkhd(1, 2, 0, 0), "soun", {audio_entry()})});
  write_file(media / "built-tracks.mp4", concat({ftyp(), moov}));
  write_file(media / "built-ilst.mp4",
             mp4_with_udta({mdir_meta({ilst_item(a9("nam"), 1, "Title"),
                                       ilst_item("trkn", 0, std::string("\0\0\0\3\0\11\0\0", 8)),
                                       ilst_item("covr", 14, tiny_png())})}));
  write_file(media / "built-xtra.mp4",
             mp4_with_udta({box("Xtra", concat({xtra_text_entry("WM/Publisher", u"Nhà"),
                                                xtra_int_entry("WM/EncodingTime", 1 << 20)}))}));
  // Both boxes use size-1 headers with a 64-bit size.
  write_file(media / "built-64bit-size.mp4",
             concat({ftyp(), box64("free", "xx"), box64("moov", std::string(mvhd(0, 600, 60)))}));
  // The final mdat has size field 0, so it runs to the end of the file.
  write_file(media / "built-size-to-end.mp4",
             concat({ftyp(), std::string(moov), raw_box(0, "mdat", "media to the end")}));
  // A moov holding mvex, followed by moof and mdat.
  write_file(media / "built-fragmented.mp4",
             concat({ftyp(), box("moov", {mvhd(0, 1000, 0), box("mvex", {box("trex", "")})}),
                     box("moof", {box("mfhd", std::string(8, '\0'))}), box("mdat", "x")}));
}

// Each edit is written as its own to_json output: one sets just a title, the other combines
// several fields, clears, a copy output and a rename.
void write_edits(const fs::path& edits) {
  korvel::MetadataEdit title;
  title.path = "a.mp4";
  title.set.title = "A";
  write_file((edits / "title.json").string(), korvel::to_pretty_json(title.to_json()));

  korvel::MetadataEdit many;
  many.path = "dir/b.m4v";
  many.set.title = "Tiêu đề";
  many.set.rating = 5;
  many.set.tags = std::vector<std::string>{"x", "y"};
  many.set.part_of_set = korvel::DiscPair{1, 2};
  many.set.beats_per_minute = 120;
  many.set.year = "2024";
  many.clear = {"genre", "comments"};
  many.output = korvel::OutputMode::copy("-edited");
  many.rename_to = "c.m4v";
  write_file((edits / "many.json").string(), korvel::to_pretty_json(many.to_json()));
}

}  // namespace

// Exits with 2 on wrong arguments, 1 when any step failed and 0 otherwise. The output folder is
// removed first, so the corpus holds only this run's files.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus OUT_FOLDER\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::remove_all(out);
  fs::create_directories(out / "media");
  fs::create_directories(out / "edits");
  write_real_clips(out / "media");
  write_built_fixtures(out / "media");
  write_edits(out / "edits");
  return failures == 0 ? 0 : 1;
}
