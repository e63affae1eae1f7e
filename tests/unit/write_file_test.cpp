/*
 * Tests the single-file metadata update and its helpers: checks on name fragments, the copy,
 * backup and sidecar paths, claiming a free numbered name, and sweeping stale temporaries. It then
 * runs write_one_file end to end, with real clips and media tools, with a scripted tag writer, and
 * with bash scripts run in place of FFmpeg. The fixtures give each test a fresh TempDir.
 * WriteSteps swaps out the relayout, verify or inspect stage of an update.
 * platform::set_fault_hook watches each file step and is reset to an empty hook right after the
 * write it watches. Outcomes are read from the WriteResult fields, the names left in the folder
 * and the bytes of the input.
 */
#include "commands/write_file.hpp"
#include "io_error.hpp"
#include "platform/os_error.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/normalize.hpp"
#include "commands/sidecar.hpp"
#include "commands/write_names.hpp"
#include "pipeline/be.hpp"
#include "pipeline/relayout.hpp"
#include "pipeline/track_summary.hpp"
#include "platform/file.hpp"
#include "platform/file_ops.hpp"
#include "support/boxes.hpp"
#include "support/folder.hpp"
#include "support/media.hpp"
#include "support/scripted_writer.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

using test::Bytes;
using test::names_in;
using test::relayout_refused;
using test::scripted;
using test::ScriptedWriter;
using test::TempDir;
using test::title_edit;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// True when file_facts can report on the path. Tests use it to check whether a backup, sidecar,
// copy or renamed file was left behind.
bool exists(const std::string& path) {
  return platform::file_facts(path).has_value();
}

// A small file the rewrite accepts as it is: mdat, then moov{udta{meta{ilst}}} at the end.
Bytes movie_with_moov_at_end() {
  return test::mp4_with_udta({test::mdir_meta({})});
}

// The same boxes with moov before mdat: the layout asks for a remux.
Bytes movie_with_moov_first() {
  return test::concat({test::box("ftyp", "isom\0\0\0\0isom"),
                       test::box("moov", {test::box("udta", {test::mdir_meta({})})}),
                       test::box("mdat", "media")});
}

// Real clips with a video and an audio track and a title, so that udta/meta/ilst exist.
std::string make_tagged_clip(const std::string& path, bool moov_first) {
  // faststart is set from moov_first, so a true value gives a clip whose moov comes before mdat. A
  // failed make_clip is only recorded, and the file is still read back. Callers compare these
  // bytes with the file after a write to prove it was left as it was.
  auto made =
      test::make_clip(path, {.seconds = 1, .faststart = moov_first, .tags = {{"title", "Cũ"}}});
  EXPECT_TRUE(made.has_value()) << made.error();
  return test::read_file(path);
}

// A stand-in for FFmpeg: a shell script with the given body.
std::string fake_ffmpeg(const TempDir& dir, const std::string& name, const std::string& body) {
  // The script is placed inside the test folder, so it goes away with the TempDir and appears in
  // names_in listings, as the drops-audio case expects.
  const std::string path = dir.file(name);
  // The bash shebang lets the script be run directly as the FFmpeg executable. It gets the same
  // arguments that normalize_file would pass to the real tool.
  test::write_file(path, "#!/bin/bash\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(NameFragment, FirstMatchingRuleDecides) {
  // A Case with no message must be accepted. Otherwise the error must match the message text
  // exactly.
  struct Case {
    std::string text;
    std::optional<std::string> message;
  };
  // The cases pin down the order in which the rules are checked. "../x?" holds a separator, ".."
  // and '?' but reports the separator. "a..b?" reports ".." before '?'. "a|b:c" names only the
  // first bad character. The NUL case is built with an explicit length of 3 so the zero byte stays
  // inside the string.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"-bản sao\t\x01", std::nullopt},  // non-ASCII letters and other control characters pass
      {"a/b", "Tên slug chứa dấu gạch ngăn cách thư mục"},
      {"a\\b", "Tên slug chứa dấu gạch ngăn cách thư mục"},
      {"../x?", "Tên slug chứa dấu gạch ngăn cách thư mục"},
      {"a..b?", "Tên slug chứa chuỗi cấm \"..\""},
      {"x?", "Tên slug chứa ký tự không hợp lệ: '?'"},
      {"a|b:c", "Tên slug chứa ký tự không hợp lệ: '|'"},
      {std::string("a\0b", 3), std::string("Tên slug chứa ký tự không hợp lệ: '") + '\0' + "'"},
      {"\"*<>", "Tên slug chứa ký tự không hợp lệ: '\"'"},
  };
  for (const Case& c : cases) {
    // The second argument is the label that opens each message. The same check with other labels
    // gives the copy-suffix error seen later.
    auto checked = check_name_fragment(c.text, "Tên slug");
    if (c.message) {
      ASSERT_FALSE(checked.has_value()) << c.text;
      EXPECT_EQ(checked.error(), *c.message) << c.text;
    } else {
      EXPECT_TRUE(checked.has_value()) << c.text;
    }
  }
}

TEST(CopyPath, StemSuffixAndExtension) {
  // With an empty suffix, "-edited" is used. The suffix goes between the stem and the text after
  // the last dot. So "a.b.mov" keeps "a.b" as its stem, a trailing dot is dropped, and a name that
  // starts with its only dot is all stem.
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
      {{"/v/clip.mp4", ""}, "/v/clip-edited.mp4"},
      {{"/v/clip.mp4", "_x"}, "/v/clip_x.mp4"},
      {{"/v/clip", ""}, "/v/clip-edited"},
      {{"/v/clip.", ""}, "/v/clip-edited"},  // an empty extension is left out
      {{"/v/.hidden", ""}, "/v/.hidden-edited"},
      {{"/v/a.b.mov", ""}, "/v/a.b-edited.mov"},
      {{"clip.mp4", ""}, "clip-edited.mp4"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(copy_path_for(input.first, input.second), expected) << input.first;
  }
  // Backup and sidecar names are added after the full file name, extension included.
  EXPECT_EQ(backup_path_for("/v/clip.mp4"), "/v/clip.mp4.korvel.bak");
  EXPECT_EQ(sidecar_path_for("/v/clip.mp4"), "/v/clip.mp4.korvel.json");
}

// unique_path returns the name itself while it is free, then tries "-2", "-3" and so on before the
// extension. With no extension, the number goes at the end.
TEST(UniquePath, NumbersFromTwoAndGivesUpAfter999) {
  TempDir dir;
  EXPECT_EQ(unique_path(dir.file("intro.mp4")), dir.file("intro.mp4"));
  test::write_file(dir.file("intro.mp4"), "");
  EXPECT_EQ(unique_path(dir.file("intro.mp4")), dir.file("intro-2.mp4"));
  test::write_file(dir.file("intro-2.mp4"), "");
  EXPECT_EQ(unique_path(dir.file("intro.mp4")), dir.file("intro-3.mp4"));
  test::write_file(dir.file("intro"), "");
  EXPECT_EQ(unique_path(dir.file("intro")), dir.file("intro-2"));

  test::write_file(dir.file("full.mp4"), "");
  // This takes "full.mp4" and every name from full-2 to full-999, so no candidate is left and
  // nullopt comes back.
  for (int n = 2; n <= 999; ++n) test::write_file(dir.file(fmt::format("full-{}.mp4", n)), "");
  EXPECT_EQ(unique_path(dir.file("full.mp4")), std::nullopt);
}

// claim_unique_path hands each candidate to the claim function. EEXIST means someone took the name
// first, so the search moves to the next number. Any other error ends the search and is returned.
TEST(UniquePath, AClaimThatMeetsANewFileMovesOnToTheNextName) {
  TempDir dir;
  std::vector<std::string> tried;
  auto claimed = claim_unique_path(dir.file("c.mp4"), [&](const std::string& path) {
    tried.push_back(path);
    // The first free name was taken between the look and the claim.
    if (tried.size() == 1)
      return platform::OsResult<void>(std::unexpected(platform::os_failure(EEXIST, "rename")));
    return platform::OsResult<void>();
  });
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(*claimed, dir.file("c-2.mp4"));
  // Only the two names are tried, which shows that a successful claim stops the search.
  EXPECT_EQ(tried, (std::vector<std::string>{dir.file("c.mp4"), dir.file("c-2.mp4")}));

  // EACCES is not a name clash, so the first failure is returned as it is. Its text is the
  // system's text for that errno.
  auto refused = claim_unique_path(dir.file("d.mp4"), [](const std::string&) {
    return platform::OsResult<void>(std::unexpected(platform::os_failure(EACCES, "rename")));
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(to_text(refused.error()), platform::system_error_text(EACCES));
}

// A stale temporary is the full file name followed by ".korvel-", any middle part and ".tmp", with
// exact case. The kept names fail one part each: uppercase TMP, another file, the backup, a
// trailing ".part", or an extra leading character.
TEST(SweepStaleTemps, DeletesOnlyThisFilesTemporaries) {
  TempDir dir;
  const std::vector<std::string> stale = {"clip.mp4.korvel-write-1-2-3.tmp",
                                          "clip.mp4.korvel-normalize-9.tmp"};
  const std::vector<std::string> kept = {"clip.mp4",
                                         "clip.mp4.korvel-write-1.TMP",
                                         "other.mp4.korvel-write-1.tmp",
                                         "clip.mp4.korvel.bak",
                                         "clip.mp4.korvel-write-1.tmp.part",
                                         "xclip.mp4.korvel-write-1.tmp"};
  for (const auto& name : stale) test::write_file(dir.file(name), "");
  for (const auto& name : kept) test::write_file(dir.file(name), "");
  sweep_stale_temps(dir.file("clip.mp4"));
  std::vector<std::string> expected = kept;
  // names_in is compared with a sorted list, so the folder listing is expected in sorted order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(dir.path()), expected);
}

// ---------------------------------------------------------------------------------------------
// The update with the real tag writer and real clips

class RealWrite : public ::testing::Test {
 protected:
  void SetUp() override { KORVEL_REQUIRE_MEDIA_TOOLS(); }
  TempDir dir;
};

// Each pass uses its own file name, so the backup kept in one pass cannot affect the other. A
// moov-last clip is rewritten in place with no fallback and no normalization. The third argument
// controls whether the backup survives a verified overwrite.
TEST_F(RealWrite, OverwriteVerifiedRemovesTheBackupUnlessKept) {
  for (bool keep : {false, true}) {
    const std::string path = dir.file(keep ? "kept.mp4" : "clip.mp4");
    make_tagged_clip(path, false);
    WriteResult result = write_one_file(title_edit(path), test::ffmpeg_path(), keep);
    EXPECT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
    EXPECT_EQ(result.fallback_level, FallbackLevel::None);
    EXPECT_EQ(result.final_path, std::nullopt);
    EXPECT_FALSE(result.normalized);
    EXPECT_EQ(result.normalize_duration_ms, std::nullopt);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(exists(path + ".korvel.bak"), keep);
    EXPECT_EQ(result.backup_path, keep ? std::optional(path + ".korvel.bak") : std::nullopt);
    // Two streams after the write show that the video and audio tracks both survived the rewrite.
    auto streams = test::ffprobe_streams(path);
    ASSERT_TRUE(streams.has_value()) << streams.error();
    EXPECT_EQ(streams->size(), 2u);
  }
}

// In copy mode, result.path stays the input and final_path names the copy. The backup is named
// after the copy, not the input. Running the same edit again finds clip-edited.mp4 taken and moves
// on to "-2", while the input bytes stay unchanged.
TEST_F(RealWrite, CopyModeWritesAFreeCopyAndLeavesTheInputAlone) {
  const std::string input = dir.file("clip.mp4");
  const std::string original = make_tagged_clip(input, false);
  MetadataEdit edit = title_edit(input);
  edit.output = OutputMode::copy("");

  WriteResult first = write_one_file(edit, test::ffmpeg_path(), true);
  EXPECT_EQ(first.status, WriteStatus::Ok) << first.to_json().dump();
  EXPECT_EQ(first.path, input);
  EXPECT_EQ(first.final_path, dir.file("clip-edited.mp4"));
  EXPECT_EQ(first.backup_path, dir.file("clip-edited.mp4.korvel.bak"));

  WriteResult second = write_one_file(edit, test::ffmpeg_path(), false);
  EXPECT_EQ(second.status, WriteStatus::Ok);
  EXPECT_EQ(second.final_path, dir.file("clip-edited-2.mp4"));
  EXPECT_EQ(test::read_file(input), original);
}

TEST_F(RealWrite, CopyWithNewNameAndATakenTarget) {
  const std::string input = dir.file("clip.mp4");
  make_tagged_clip(input, false);
  MetadataEdit edit = title_edit(input);
  edit.output = OutputMode::copy("");
  edit.rename_to = "intro";

  WriteResult result = write_one_file(edit, test::ffmpeg_path(), true);
  EXPECT_EQ(result.status, WriteStatus::Ok);
  EXPECT_EQ(result.final_path, dir.file("intro.mp4"));
  EXPECT_TRUE(exists(dir.file("intro.mp4")));
  EXPECT_FALSE(exists(dir.file("clip-edited.mp4")));
  // The backup keeps the name of the file it was made from.
  EXPECT_EQ(result.backup_path, dir.file("clip-edited.mp4.korvel.bak"));

  // "intro.mp4" is taken now.
  result = write_one_file(edit, test::ffmpeg_path(), false);
  EXPECT_EQ(result.final_path, dir.file("intro-2.mp4"));
}

// An empty new name, or the current stem, renames nothing. A bad name fails before any backup
// exists. A valid name renames the file in place and leaves only intro.mp4, since no backup was
// asked for.
TEST_F(RealWrite, NewNameRules) {
  const std::string path = dir.file("clip.mp4");
  make_tagged_clip(path, false);
  MetadataEdit edit = title_edit(path);

  edit.rename_to = "";  // renames nothing
  EXPECT_EQ(write_one_file(edit, test::ffmpeg_path(), false).final_path, std::nullopt);
  edit.rename_to = "clip";  // the current name
  EXPECT_EQ(write_one_file(edit, test::ffmpeg_path(), false).final_path, std::nullopt);

  edit.rename_to = "a/b";
  WriteResult refused = write_one_file(edit, test::ffmpeg_path(), false);
  EXPECT_EQ(refused.status, WriteStatus::Failed);
  EXPECT_EQ(refused.error, "Tên slug chứa dấu gạch ngăn cách thư mục");
  EXPECT_EQ(refused.backup_path, std::nullopt);

  edit.rename_to = "intro";
  WriteResult renamed = write_one_file(edit, test::ffmpeg_path(), false);
  EXPECT_EQ(renamed.final_path, dir.file("intro.mp4"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"intro.mp4"});
}

// The suffix goes through the name check with its own label. Failing it creates no copy, backup or
// temporary file.
TEST_F(RealWrite, BadCopySuffixTouchesNothing) {
  const std::string path = dir.file("clip.mp4");
  make_tagged_clip(path, false);
  MetadataEdit edit = title_edit(path);
  edit.output = OutputMode::copy("x?");
  WriteResult result = write_one_file(edit, test::ffmpeg_path(), false);
  EXPECT_EQ(result.error, "Hậu tố bản sao chứa ký tự không hợp lệ: '?'");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});
}

// With the native relayout refused and no FFmpeg at the given path, the moov-first clip cannot be
// rewritten. The update ends at level L3 with a sidecar. The backup stays although keep is false,
// the input keeps its bytes and the rename is skipped.
TEST_F(RealWrite, MoovFirstWithoutFfmpegEndsInTheSidecar) {
  const std::string path = dir.file("clip.mp4");
  const std::string original = make_tagged_clip(path, true);
  MetadataEdit edit = title_edit(path);
  edit.rename_to = "intro";
  WriteSteps steps;
  steps.relayout = relayout_refused;

  WriteResult result = write_one_file(edit, dir.file("no-ffmpeg"), false, steps);
  EXPECT_EQ(result.status, WriteStatus::Fallback) << result.to_json().dump();
  EXPECT_EQ(result.fallback_level, FallbackLevel::L3);
  EXPECT_FALSE(result.normalized);
  EXPECT_EQ(result.normalize_duration_ms, std::nullopt);
  EXPECT_EQ(result.sidecar_path, path + ".korvel.json");
  // The backup stays whatever the caller asked, and no rename happens.
  EXPECT_EQ(result.backup_path, path + ".korvel.bak");
  EXPECT_TRUE(exists(path + ".korvel.bak"));
  EXPECT_EQ(result.final_path, std::nullopt);
  EXPECT_EQ(test::read_file(path), original);
  EXPECT_FALSE(exists(dir.file("intro.mp4")));
}

// The same moov-first clip is relaid without FFmpeg and with it. normalized and its duration are
// reported, the backup is removed, and the folder holds only the clip.
TEST_F(RealWrite, MoovFirstIsRelaidAndWritten) {
  for (bool with_ffmpeg : {true, false}) {
    const std::string path = dir.file("clip.mp4");
    make_tagged_clip(path, true);
    // The relayout is native: FFmpeg is not needed for it.
    WriteResult result = write_one_file(
        title_edit(path), with_ffmpeg ? test::ffmpeg_path() : dir.file("no-ffmpeg"), false);
    EXPECT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
    EXPECT_EQ(result.fallback_level, FallbackLevel::None);
    EXPECT_TRUE(result.normalized);
    EXPECT_TRUE(result.normalize_duration_ms.has_value());
    EXPECT_EQ(result.backup_path, std::nullopt);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});
    auto streams = test::ffprobe_streams(path);
    ASSERT_TRUE(streams.has_value()) << streams.error();
    EXPECT_EQ(streams->size(), 2u);
  }
}

// Refusing the native relayout makes the update fall back to the FFmpeg remux. That remux also
// counts as normalized and leaves no temporary file.
TEST_F(RealWrite, MoovFirstIsRemuxedWhereTheNativeStepRefusesIt) {
  const std::string path = dir.file("clip.mp4");
  make_tagged_clip(path, true);
  WriteSteps steps;
  steps.relayout = relayout_refused;
  WriteResult result = write_one_file(title_edit(path), test::ffmpeg_path(), false, steps);
  EXPECT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
  EXPECT_TRUE(result.normalized);
  EXPECT_TRUE(result.normalize_duration_ms.has_value());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"clip.mp4"});
  auto streams = test::ffprobe_streams(path);
  ASSERT_TRUE(streams.has_value()) << streams.error();
  EXPECT_EQ(streams->size(), 2u);
}

TEST_F(RealWrite, RemuxThatDropsAStreamIsNotKept) {
  // FFmpeg can succeed and still leave out a stream it could not read; this stand-in drops the
  // audio the same way.
  const std::string ffmpeg = fake_ffmpeg(dir, "drops-audio",
                                         "args=(\"$@\"); out=\"${args[-1]}\"; unset 'args[-1]'\n"
                                         "exec " +
                                             test::ffmpeg_path() + " \"${args[@]}\" -an \"$out\"");
  const std::string path = dir.file("clip.mp4");
  const std::string original = make_tagged_clip(path, true);
  WriteSteps steps;
  steps.relayout = relayout_refused;
  WriteResult result = write_one_file(title_edit(path), ffmpeg, false, steps);
  // A rejected remux counts as not normalized. The update ends in the sidecar, leaving the backup,
  // the sidecar and the script beside the unchanged clip.
  EXPECT_FALSE(result.normalized);
  EXPECT_EQ(result.fallback_level, FallbackLevel::L3);
  EXPECT_EQ(test::read_file(path), original);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"clip.mp4", "clip.mp4.korvel.bak", "clip.mp4.korvel.json",
                                      "drops-audio"}));
}

TEST_F(RealWrite, RemuxedButStillNotWrittenKeepsTheRemuxFacts) {
  const std::string path = dir.file("clip.mp4");
  const std::string original = make_tagged_clip(path, true);
  // A default ScriptedWriter fails every rewrite. Its steps still use the real relayout or remux,
  // which is why the remux is reported as done.
  ScriptedWriter writer;  // every rewrite fails
  WriteSteps steps = writer.steps();
  WriteResult result = write_one_file(title_edit(path), test::ffmpeg_path(), false, steps);
  EXPECT_TRUE(result.normalized);
  EXPECT_TRUE(result.normalize_duration_ms.has_value());
  EXPECT_EQ(result.fallback_level, FallbackLevel::L3);
  EXPECT_EQ(writer.rewritten_paths.size(), 3u);  // first attempt, after the remux, retry
  EXPECT_EQ(test::read_file(path), original);    // the restore put the backup's bytes back
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"clip.mp4", "clip.mp4.korvel.bak", "clip.mp4.korvel.json"}));
}

// normalize_file leaves its output at temp_path for the caller, so this test removes it at the
// end. same_tracks ignores track order and requires the same count and sample counts. It compares
// durations against their timescales: tripling both keeps the length the same, while adding 4
// ticks changes it.
TEST_F(RealWrite, TrackSummaryOfARemuxMatchesItsSource) {
  const std::string path = dir.file("clip.mp4");
  make_tagged_clip(path, true);
  auto remuxed = normalize_file(path, test::ffmpeg_path());
  ASSERT_TRUE(remuxed.has_value());
  auto before = read_movie_summary(path);
  auto after = read_movie_summary(remuxed->temp_path);
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->tracks.size(), 2u);
  EXPECT_EQ(before->tracks[0].handler_type, "vide");
  EXPECT_EQ(before->tracks[0].sample_count, 10u);
  EXPECT_EQ(before->tracks[1].handler_type, "soun");
  EXPECT_TRUE(same_tracks(*before, *after));

  MovieSummary fewer = *after;
  fewer.tracks.pop_back();
  EXPECT_FALSE(same_tracks(*before, fewer));
  MovieSummary shorter = *after;
  shorter.tracks[1].sample_count = *shorter.tracks[1].sample_count - 1;
  EXPECT_FALSE(same_tracks(*before, shorter));
  MovieSummary swapped = *after;
  std::swap(swapped.tracks[0], swapped.tracks[1]);
  EXPECT_TRUE(same_tracks(*before, swapped));
  MovieSummary rescaled = *after;  // the same length on a finer clock
  *rescaled.tracks[0].timescale *= 3;
  *rescaled.tracks[0].duration *= 3;
  EXPECT_TRUE(same_tracks(*before, rescaled));
  *rescaled.tracks[0].duration += 4;
  EXPECT_FALSE(same_tracks(*before, rescaled));
  (void)platform::remove_file(remuxed->temp_path);
}

// A layout that neither the relayout nor (without FFmpeg) the remux can take ends in the sidecar
// with the reason the layout step gave, not with the in-place rewrite's advice to move moov.
TEST_F(RealWrite, ALayoutThatCannotBeWrittenSaysWhatWasRefused) {
  const std::string seed = dir.file("seed.mp4");
  // Both clips are written to the same seed path. moov_last overwrites moov_first on disk, but
  // each set of bytes was captured when it was read back.
  const Bytes moov_first = make_tagged_clip(seed, true);
  const Bytes moov_last = make_tagged_clip(seed, false);
  Bytes chunk_past_end = moov_first;
  // The offset skips the 4-byte "stco" type, the 4-byte version and flags, and the 4-byte entry
  // count, landing on the first chunk offset. That offset is set to the file size, so it points
  // just past the last byte.
  const std::size_t first_chunk = chunk_past_end.find("stco") + 12;
  be::set_u32(reinterpret_cast<std::uint8_t*>(chunk_past_end.data()) + first_chunk,
              static_cast<std::uint32_t>(chunk_past_end.size()));
  struct Case {
    const char* name;
    Bytes bytes;
    std::string_view reason;
  };
  // The first case trims 100 bytes from the end. The second adds a box whose header claims 64
  // bytes but holds only "pad". The third is the chunk offset from above. With no FFmpeg, each
  // case must report the relayout's own text after the fixed prefix.
  const std::vector<Case> cases = {
      {"moov first, cut short", moov_first.substr(0, moov_first.size() - 100),
       relayout_texts::kCutShort},
      {"moov last, a free box after it cut short", moov_last + test::raw_box(64, "free", "pad"),
       relayout_texts::kCutShort},
      {"moov first, a chunk offset past the end", chunk_past_end, relayout_texts::kChunkPastFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.file("clip.mp4");
    test::write_file(path, c.bytes);
    WriteResult result = write_one_file(title_edit(path), folder.file("no-ffmpeg"), false);
    EXPECT_EQ(result.fallback_level, FallbackLevel::L3) << result.to_json().dump();
    EXPECT_EQ(result.error, "Không sắp xếp lại được tệp: " + std::string(c.reason));
    // EXPECT_TRUE on == keeps a failure from printing the whole file's bytes.
    EXPECT_TRUE(test::read_file(path) == c.bytes);
  }
}

// The descriptors of this process open on the file at path (by its inode, so under any of its
// names), or on a temporary file of an update.
std::vector<std::string> open_on(std::string_view path) {
  struct stat target {};
  // When the path does not exist, only descriptors whose names contain ".korvel-" can match.
  const bool exists = ::stat(std::string(path).c_str(), &target) == 0;
  std::vector<std::string> open;
  // Each entry under /proc/self/fd is a descriptor of this process, named by its number. The
  // listing is Linux-only.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat st {};
    // Descriptors that are gone or are not regular files are skipped. This covers pipes, sockets
    // and the directory this iteration opens.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::error_code ec;
    // The link target gives the name for the report. On error it is empty, so a match by inode
    // still counts even without a name.
    const std::string name = std::filesystem::read_symlink(entry.path(), ec).string();
    if ((exists && st.st_dev == target.st_dev && st.st_ino == target.st_ino) ||
        name.find(".korvel-") != std::string::npos) {
      open.push_back(name);
    }
  }
  return open;
}

// A system may refuse to replace a file that is open, or to move one (Windows does both): every
// rename of an update, in each of its stages, meets no open descriptor of the file it replaces
// or of the file it moves.
TEST_F(RealWrite, NoFileIsOpenWhileARenameReplacesIt) {
  // verify_fails replaces the verify stage with a report that lists a title mismatch. Each attempt
  // is then undone from the backup, and the update falls through to the sidecar.
  struct Case {
    const char* name;
    bool moov_first;
    bool relayout_refused;
    bool verify_fails;
  };
  const std::vector<Case> cases = {
      {"rewritten in place", false, false, false},
      {"relaid", true, false, false},
      {"remuxed, then rewritten", true, true, false},
      {"restored twice, then the sidecar", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string path = folder.file("clip.mp4");
    make_tagged_clip(path, c.moov_first);
    WriteSteps steps;
    if (c.relayout_refused) steps.relayout = relayout_refused;
    if (c.verify_fails) {
      steps.verify = [](const MetadataEdit& edit) -> Result<VerifyReport> {
        return VerifyReport{edit.path, {{"title", "Tiêu đề mới", std::nullopt}}};
      };
    }
    int renames = 0;
    std::vector<std::string> open_at_rename;
    // The hook returns 0 and only observes. At each Rename it lists the descriptors still open on
    // the destination and records every one as a failure.
    platform::set_fault_hook([&](platform::FileStep step, std::string_view to) {
      if (step != platform::FileStep::Rename) return 0;
      ++renames;
      for (const std::string& name : open_on(to)) {
        open_at_rename.push_back(fmt::format("{} open when renaming to {}", name, to));
      }
      return 0;
    });
    WriteResult result = write_one_file(title_edit(path), test::ffmpeg_path(), false, steps);
    platform::set_fault_hook({});
    EXPECT_EQ(result.status, c.verify_fails ? WriteStatus::Fallback : WriteStatus::Ok)
        << result.to_json().dump();
    // A path with two restores and a sidecar makes at least five renames. A successful path makes
    // at least two.
    EXPECT_GE(renames, c.verify_fails ? 5 : 2);
    EXPECT_THAT(open_at_rename, IsEmpty());
  }
}

// ---------------------------------------------------------------------------------------------
// The 4 GiB limit, checked before anything is copied

// A sparse file of `size` bytes: head at its start, tail at its end, a hole between.
void write_sparse(const std::string& path, std::uint64_t size, std::string_view head,
                  std::string_view tail) {
  // O_TRUNC empties any earlier file at the same path. Only head and tail are written, so a 4 GiB
  // file takes little disk space on filesystems that keep holes.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  // The tail ends exactly at size. An empty tail writes nothing, and the ftruncate below still
  // sets the full length.
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
            static_cast<ssize_t>(tail.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// Headers only: ftyp, an mdat of holes and the writer's own moov, so that a title of the same
// length keeps the size and one byte more adds one.
class SizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string small = dir.file("small.mp4");
    test::write_file(small, movie_with_moov_at_end());
    // The real tag writer builds the moov that the size tests reuse. Its title "Cũ" fixes the byte
    // length that a same-length title keeps.
    ASSERT_TRUE(rewrite_tags(title_edit(small, "Cũ")).has_value());
    const Bytes written = test::read_file(small);
    std::filesystem::remove(small);
    // The cut starts 4 bytes before "moov", at the box's size field. Everything from there to the
    // end is taken as moov, which is correct only while the written moov is last.
    moov = written.substr(written.find("moov") - 4);
  }

  // A movie of exactly `size` bytes, moov last or first.
  std::string movie_of(std::uint64_t size, bool moov_first) {
    const std::string path = dir.file(moov_first ? "first.mp4" : "last.mp4");
    // mdat takes whatever is left after ftyp and moov, so the file is exactly size bytes long. At
    // 2^32 and 2^32 + 1 this still fits the 32-bit mdat size field, because ftyp and moov are
    // subtracted first.
    const std::uint64_t mdat_size = size - kFtyp.size() - moov.size();
    const Bytes mdat_header = test::u32(static_cast<std::uint32_t>(mdat_size)) + "mdat";
    if (moov_first) {
      write_sparse(path, size, kFtyp + moov + mdat_header, "");
    } else {
      write_sparse(path, size, kFtyp + mdat_header, moov);
    }
    return path;
  }

  const Bytes kFtyp = test::box("ftyp", "isom" + test::u32(0x200) + "isom");
  static constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  TempDir dir;
  Bytes moov;
};

// A title of the same length keeps the file at exactly 2^32 bytes, which is allowed. "Cũ!" adds
// one byte and is refused with the size 2^32 + 1. A file already one byte over is refused even
// when its title does not change.
TEST_F(SizeLimit, TheNewFileMayBeFourGibibytesAndNotOneByteMore) {
  for (bool moov_first : {false, true}) {
    SCOPED_TRACE(moov_first ? "moov first" : "moov last");
    const std::string path = movie_of(kLimit, moov_first);
    EXPECT_EQ(size_limit_breach(path, title_edit(path, "Cũ")), std::nullopt);
    EXPECT_EQ(size_limit_breach(path, title_edit(path, "Cũ!")),
              AppError::file_too_large(kLimit + 1));
    // The steps themselves refuse it as well, before they copy anything.
    MetadataEdit grows = title_edit(path, "Cũ!");
    if (moov_first) {
      auto relaid = rewrite_with_relayout(grows);
      ASSERT_FALSE(relaid.has_value());
      // layout_refused is false, so the relayout reports the size error itself and not a layout it
      // could not handle.
      EXPECT_FALSE(relaid.error().layout_refused);
      EXPECT_EQ(relaid.error().error, AppError::file_too_large(kLimit + 1));
    } else {
      EXPECT_EQ(rewrite_tags(grows).error(), AppError::file_too_large(kLimit + 1));
    }
    // Only the test movie remains, which shows that neither step made a temporary file or a copy.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{path.substr(dir.path().size() + 1)});
    std::filesystem::remove(path);
  }
  const std::string over = movie_of(kLimit + 1, false);
  EXPECT_EQ(size_limit_breach(over, title_edit(over, "Cũ")), AppError::file_too_large(kLimit + 1));
}

// The hook records the path of every file step. An empty list shows the update refused in both
// output modes and both layouts before any backup, copy or rename. The unchanged size and mtime
// show the input was not opened for writing.
TEST_F(SizeLimit, AWriteThatWouldPassTheLimitFailsAtOnceAndTouchesNothing) {
  for (OutputMode output : {OutputMode::overwrite(), OutputMode::copy("")}) {
    for (bool moov_first : {false, true}) {
      SCOPED_TRACE(moov_first ? "moov first" : "moov last");
      const std::string path = movie_of(kLimit, moov_first);
      struct stat before {};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      MetadataEdit edit = title_edit(path, "Cũ!");
      edit.output = output;
      std::vector<std::string> touched;
      platform::set_fault_hook([&](platform::FileStep, std::string_view at) {
        touched.emplace_back(at);
        return 0;
      });
      WriteResult result = write_one_file(edit, test::ffmpeg_path(), false);
      platform::set_fault_hook({});
      EXPECT_EQ(result.status, WriteStatus::Failed);
      // 4294967297 is 2^32 + 1, the size the longer title would give the file.
      EXPECT_EQ(result.error, "Tệp quá lớn (4294967297 byte). Giới hạn xử lý là 4 GB.");
      EXPECT_EQ(result.backup_path, std::nullopt);
      EXPECT_EQ(result.sidecar_path, std::nullopt);
      EXPECT_THAT(touched, IsEmpty());
      EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{path.substr(dir.path().size() + 1)});
      struct stat after {};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      std::filesystem::remove(path);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The remux step with stand-ins for FFmpeg

TEST(NormalizeFile, PassesTheArgumentsOneEach) {
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  test::write_file(path, movie_with_moov_first());
  // The script writes each argument on its own line, then exits 1. normalize_file therefore fails,
  // but the argument list it passed is kept.
  const std::string ffmpeg =
      fake_ffmpeg(dir, "records", "printf '%s\\n' \"$@\" > " + dir.file("args") + "; exit 1");
  EXPECT_EQ(normalize_file(path, ffmpeg), std::nullopt);
  const std::string args = test::read_file(dir.file("args"));
  // The output is a temporary file next to the input. Its name starts with the input path plus
  // ".korvel-normalize-" and ends in ".tmp".
  const std::string expected_start = "-y\n-hide_banner\n-loglevel\nerror\n-i\n" + path +
                                     "\n-c\ncopy\n-map_metadata\n0\n-f\nmp4\n" + path +
                                     ".korvel-normalize-";
  EXPECT_TRUE(args.starts_with(expected_start)) << args;
  EXPECT_TRUE(args.ends_with(".tmp\n")) << args;

  // A relative path can pass neither for an option nor for a protocol.
  EXPECT_EQ(normalize_arguments("-y.mp4", "pipe:1")[5], "./-y.mp4");
  EXPECT_EQ(normalize_arguments("-y.mp4", "pipe:1").back(), "./pipe:1");
}

TEST(NormalizeFile, FailuresLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  test::write_file(path, movie_with_moov_first());
  // In bash this expands to the last argument, which is the temporary output path.
  const std::string out = "\"${@: -1}\"";
  // The scripts cover a failing exit after partial output, success with no output, an empty
  // output, output that is not a movie, and a SIGKILL mid-run. Every one must give nullopt.
  const std::vector<std::pair<std::string, std::string>> stand_ins = {
      {"fails", "echo partial > " + out + "; exit 1"},
      {"writes-nothing", "exit 0"},
      {"writes-empty", ": > " + out},
      {"writes-no-movie", "echo not a movie > " + out},
      {"killed", "echo x > " + out + "; kill -9 $$"},
  };
  for (const auto& [name, body] : stand_ins) {
    EXPECT_EQ(normalize_file(path, fake_ffmpeg(dir, name, body)), std::nullopt) << name;
  }
  // An FFmpeg path that does not exist and an input that does not exist fail the same way. The
  // loop after this then checks that no "korvel-normalize" file remains.
  EXPECT_EQ(normalize_file(path, dir.file("missing-ffmpeg")), std::nullopt);
  EXPECT_EQ(normalize_file(dir.file("missing.mp4"), fake_ffmpeg(dir, "ok", "exit 0")),
            std::nullopt);
  for (const std::string& name : names_in(dir.path())) {
    EXPECT_THAT(name, ::testing::Not(HasSubstr("korvel-normalize"))) << name;
  }
}

// ---------------------------------------------------------------------------------------------
// The update's stages, with a scripted tag writer

class ScriptedWrite : public ::testing::Test {
 protected:
  // Each test starts from the small moov-last movie. original holds the same bytes for comparing
  // afterwards.
  void SetUp() override { test::write_file(path, movie_with_moov_at_end()); }
  TempDir dir;
  const std::string path = dir.file("clip.mp4");
  const Bytes original = movie_with_moov_at_end();
};

TEST_F(ScriptedWrite, RetryAfterAFailedFirstAttemptIsL1) {
  // The first rewrite fails, the second succeeds and its verify passes. The elapsed time of at
  // least 50 ms shows a pause before the retry. A verified retry is level L1, and error keeps why
  // the first attempt failed.
  ScriptedWriter writer = scripted({false, true}, {true});
  const auto started = std::chrono::steady_clock::now();
  WriteResult result = write_one_file(title_edit(path), "", false, writer.steps());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
  EXPECT_EQ(result.status, WriteStatus::Fallback);
  EXPECT_EQ(result.fallback_level, FallbackLevel::L1);
  EXPECT_FALSE(result.normalized);
  EXPECT_EQ(result.backup_path, std::nullopt);
  // Why the first attempt failed.
  EXPECT_EQ(result.error, "rewrite refused");
  EXPECT_FALSE(exists(path + ".korvel.bak"));
}

TEST_F(ScriptedWrite, MismatchesAreRestoredBeforeTheNextStep) {
  // Both writes go in but do not verify: each is undone from the backup, then the sidecar.
  ScriptedWriter writer = scripted({true, true}, {false, false});
  WriteResult result = write_one_file(title_edit(path), "", true, writer.steps());
  EXPECT_EQ(result.fallback_level, FallbackLevel::L3);
  EXPECT_EQ(result.error, "Đọc lại sau khi ghi không khớp: title");
  EXPECT_EQ(test::read_file(path), original);
  EXPECT_EQ(writer.verify_calls, 2u);
}

// An edit with only a path and an output still goes through the rewrite. It runs on the copy and
// leaves the input alone.
TEST_F(ScriptedWrite, AnEmptyEditIsWrittenLikeAnyOther) {
  MetadataEdit edit;
  edit.path = path;
  edit.output = OutputMode::copy("");
  ScriptedWriter writer = scripted({true}, {true});
  WriteResult result = write_one_file(edit, "", false, writer.steps());
  EXPECT_EQ(result.status, WriteStatus::Ok);
  EXPECT_EQ(writer.rewritten_paths, std::vector<std::string>{dir.file("clip-edited.mp4")});
  EXPECT_EQ(test::read_file(path), original);
}

TEST_F(ScriptedWrite, CopyOfAFileWithoutExtension) {
  const std::string bare = dir.file("clip");
  test::write_file(bare, original);
  MetadataEdit edit = title_edit(bare);
  edit.output = OutputMode::copy("");
  ScriptedWriter writer = scripted({true}, {true});
  WriteResult result = write_one_file(edit, "", false, writer.steps());
  EXPECT_EQ(result.final_path, dir.file("clip-edited"));
  EXPECT_EQ(test::read_file(bare), original);
}

// A default ScriptedWriter fails every rewrite, so the update ends in a sidecar. The sidecar sits
// next to the copy, not the input.
TEST_F(ScriptedWrite, SidecarRecordBytes) {
  MetadataEdit edit = title_edit(path, "Tiêu đề \"mới\"");
  edit.set.rating = 3;
  edit.set.tags = std::vector<std::string>{"a", "b"};
  edit.set.part_of_set = DiscPair{1, 2};
  edit.clear = {"genre"};
  edit.output = OutputMode::copy("");
  edit.rename_to = "intro";
  ScriptedWriter writer;
  WriteResult result = write_one_file(edit, "", false, writer.steps());
  const std::string copy = dir.file("clip-edited.mp4");
  ASSERT_EQ(result.sidecar_path, copy + ".korvel.json") << result.to_json().dump();

  std::string text = test::read_file(copy + ".korvel.json");
  const std::string stamp = "  \"written_at_ms\": ";
  const std::size_t at = text.find(stamp);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t end = text.find(",\n", at);
  // The timestamp runs up to the next ",\n". It must fall within a minute of now, and is then
  // replaced by "T" so the rest of the text can be compared exactly.
  const std::uint64_t written_at = std::stoull(text.substr(at + stamp.size(), end));
  EXPECT_NEAR(static_cast<double>(written_at), static_cast<double>(system_time_ms()), 60000.0);
  text.replace(at + stamp.size(), end - at - stamp.size(), "T");

  // Inside "edit" the members of "set" stand three levels deep.
  std::string set;
  // Every name in kFieldNames appears in order, with null for unset fields. The comma is left off
  // only for beats_per_minute, so that key is expected last.
  for (std::string_view key : kFieldNames) {
    std::string value = "null";
    if (key == "title") value = "\"Tiêu đề \\\"mới\\\"\"";
    if (key == "rating") value = "3";
    if (key == "tags") value = "[\n        \"a\",\n        \"b\"\n      ]";
    if (key == "part_of_set") value = "{\n        \"disc\": 1,\n        \"total\": 2\n      }";
    set += fmt::format("      \"{}\": {}{}\n", key, value, key == "beats_per_minute" ? "" : ",");
  }
  const std::string expected =
      "{\n"
      "  \"schema_version\": 2,\n"
      "  \"embedded\": false,\n"
      "  \"written_at_ms\": T,\n"
      "  \"edit\": {\n"
      "    \"path\": \"" +
      copy +
      "\",\n"
      "    \"set\": {\n" +
      set +
      "    },\n"
      "    \"clear\": [\n      \"genre\"\n    ],\n"
      "    \"output\": {\n"
      "      \"kind\": \"copy\",\n"
      "      \"suffix\": \"\"\n"
      "    },\n"
      "    \"rename_to\": \"intro\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(text, expected);
  // No ".tmp" file is left beside the sidecar once it is written.
  EXPECT_FALSE(exists(copy + ".korvel.json.tmp"));
}

TEST_F(ScriptedWrite, WorkingFileGoneBeforeTheSidecar) {
  ScriptedWriter writer;
  // The retry (the second rewrite) finds the file gone; no restore follows a failed retry.
  writer.during_rewrite = [](std::size_t call, const std::string& p) {
    if (call == 1) (void)platform::remove_file(p);
  };
  WriteResult result = write_one_file(title_edit(path), "", false, writer.steps());
  EXPECT_EQ(result.status, WriteStatus::Failed);
  EXPECT_EQ(result.error, "Lưu file phụ thất bại: Tệp gốc không tồn tại: " + path);
  EXPECT_EQ(result.backup_path, path + ".korvel.bak");
  EXPECT_TRUE(exists(path + ".korvel.bak"));
}

TEST_F(ScriptedWrite, InspectionFailureKeepsTheBackup) {
  ScriptedWriter writer;
  WriteSteps steps = writer.steps();
  // An inspect failure stops the update before any rewrite. Its error is wrapped under the stage 1
  // label, and the backup is kept.
  steps.inspect = [](const std::string&) -> Result<InspectRecord> {
    return std::unexpected(io_error(EIO));
  };
  WriteResult result = write_one_file(title_edit(path), "", false, steps);
  EXPECT_EQ(result.error,
            "Stage 1 inspect thất bại: Lỗi đọc file: " + platform::system_error_text(EIO));
  EXPECT_EQ(result.backup_path, path + ".korvel.bak");
  EXPECT_TRUE(writer.rewritten_paths.empty());
}

TEST_F(ScriptedWrite, TheLayoutIsReadOnceUnlessTheFirstLookFails) {
  // The layout read before anything is copied serves the update; a file that could not be read
  // then is looked at again through its backup.
  for (const bool first_look_fails : {false, true}) {
    SCOPED_TRACE(first_look_fails);
    // Both passes reset the input, and each pass removes the copy and its backup at the end, so
    // both passes use the same names.
    test::write_file(path, original);
    ScriptedWriter writer = scripted({true}, {true});
    WriteSteps steps = writer.steps();
    std::vector<std::string> inspected;
    steps.inspect = [&](const std::string& p) -> Result<InspectRecord> {
      inspected.push_back(p);
      if (first_look_fails && inspected.size() == 1) return std::unexpected(io_error(EIO));
      return inspect_file(p);
    };
    MetadataEdit edit = title_edit(path);
    edit.output = OutputMode::copy("");
    WriteResult result = write_one_file(edit, "", true, steps);
    EXPECT_EQ(result.status, WriteStatus::Ok) << result.to_json().dump();
    const std::string copy = dir.file("clip-edited.mp4");
    std::vector<std::string> expected{path};
    // After a failed first look, the second look reads the copy's backup. No other file is
    // inspected.
    if (first_look_fails) expected.push_back(copy + ".korvel.bak");
    EXPECT_EQ(inspected, expected);
    std::filesystem::remove(copy);
    std::filesystem::remove(copy + ".korvel.bak");
  }
}

// A leftover temporary of the same file is deleted even though the write itself succeeds.
TEST_F(ScriptedWrite, StaleTemporariesAreSweptBeforeTheWrite) {
  test::write_file(path + ".korvel-write-1-2-3.tmp", "old");
  ScriptedWriter writer = scripted({true}, {true});
  write_one_file(title_edit(path), "", false, writer.steps());
  EXPECT_FALSE(exists(path + ".korvel-write-1-2-3.tmp"));
}

// Both "clip-edited" and "intro" have all 999 names taken. The copy fails before any rewrite,
// while the in-place rename is given up without failing. The update is still Ok, and the existing
// intro.mp4 keeps its empty content.
TEST_F(ScriptedWrite, NoFreeNameForTheCopyOrTheRename) {
  test::write_file(dir.file("clip-edited.mp4"), "");
  test::write_file(dir.file("intro.mp4"), "");
  for (int n = 2; n <= 999; ++n) {
    test::write_file(dir.file(fmt::format("clip-edited-{}.mp4", n)), "");
    test::write_file(dir.file(fmt::format("intro-{}.mp4", n)), "");
  }
  MetadataEdit copy = title_edit(path);
  copy.output = OutputMode::copy("");
  ScriptedWriter writer = scripted({true}, {true});
  WriteResult refused = write_one_file(copy, "", false, writer.steps());
  EXPECT_EQ(refused.status, WriteStatus::Failed);
  EXPECT_EQ(refused.error, "Tạo bản sao thất bại: Không còn tên trống cho " +
                               dir.file("clip-edited.mp4") +
                               ": các tên từ -2 đến -999 đều đã tồn tại");
  EXPECT_TRUE(writer.rewritten_paths.empty());

  MetadataEdit rename = title_edit(path);
  rename.rename_to = "intro";
  WriteResult kept = write_one_file(rename, "", false, writer.steps());
  EXPECT_EQ(kept.status, WriteStatus::Ok);
  EXPECT_EQ(kept.final_path, std::nullopt);
  EXPECT_EQ(test::read_file(dir.file("intro.mp4")), "");
}

// "." as the new name gives no new path. The file stays where it was, and the update reports Ok.
TEST_F(ScriptedWrite, ADotAloneDoesNotMoveTheFileOutOfItsFolder) {
  const std::string bare = dir.file("clip");
  test::write_file(bare, original);
  MetadataEdit edit = title_edit(bare);
  edit.rename_to = ".";
  ScriptedWriter writer = scripted({true}, {true});
  WriteResult result = write_one_file(edit, "", false, writer.steps());
  EXPECT_EQ(result.status, WriteStatus::Ok);
  EXPECT_EQ(result.final_path, std::nullopt);
  EXPECT_TRUE(exists(bare));
}

// A default WriteResult dumps as Failed at level None, with every optional field written as null.
// Keys come in a fixed order that does not depend on which fields are set.
TEST(WriteResultJson, KeysInOrderAndNulls) {
  WriteResult result;
  result.path = "/v/clip.mp4";
  EXPECT_EQ(result.to_json().dump(),
            R"({"path":"/v/clip.mp4","final_path":null,"status":"Failed","fallback_level":"None",)"
            R"("normalized":false,"normalize_duration_ms":null,"sidecar_path":null,)"
            R"("backup_path":null,"error":null})");
  result.status = WriteStatus::Fallback;
  result.fallback_level = FallbackLevel::L1;
  result.normalized = true;
  result.normalize_duration_ms = 12;
  result.final_path = "/v/intro.mp4";
  EXPECT_EQ(result.to_json().dump(),
            R"({"path":"/v/clip.mp4","final_path":"/v/intro.mp4","status":"Fallback",)"
            R"("fallback_level":"L1","normalized":true,"normalize_duration_ms":12,)"
            R"("sidecar_path":null,"backup_path":null,"error":null})");
}

}  // namespace
}  // namespace korvel
