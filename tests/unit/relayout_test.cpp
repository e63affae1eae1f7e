/*
 * Tests planning and carrying out a relayout that moves moov after mdat so that a new udta can be
 * written. movie() builds files whose one track has two chunks, in many layouts. plan_for finds
 * the top-level boxes and passes the moov bytes to plan_relayout, and relaid_bytes joins the
 * plan's pieces (ranges of the old file and new byte strings) into the new file. The walkers
 * payload_at, chunk_offsets and top_types then check box order, each chunk offset, the mdat
 * contents and the tags. A table checks every refusal text, and the file tests run
 * rewrite_with_relayout on disk and then rewrite_tags in place.
 */
#include "pipeline/relayout.hpp"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pipeline/relayout_write.hpp"
#include "pipeline/stage3_write.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

using test::box;
using test::Bytes;
using test::full_box;
using test::span_of;
using test::u32;
using test::u64;

// The two markers are 9 and 10 bytes long and differ in content, so an offset off by any amount
// reads the wrong bytes.
constexpr std::string_view kChunkOne = "chunk-one";
constexpr std::string_view kChunkTwo = "chunk-two!";

struct TrackOptions {
  bool co64 = false;
  // Setting 0 makes the track refer to media elsewhere, which the planner refuses with
  // kExternalMedia.
  std::uint32_t dref_flags = 1;  // 1: the media lies in this file
  Bytes more_tables = {};        // further children of stbl
};

// trak{mdia{minf{dinf{dref{url}}, stbl{stsd, stco or co64}}}} with the given chunk offsets.
Bytes track(const std::vector<std::uint64_t>& offsets, const TrackOptions& o = {}) {
  Bytes entries;
  for (std::uint64_t offset : offsets) {
    // Entries are 8 bytes for co64 and 4 for stco; stco values are cast down, so fixtures that use
    // stco must keep offsets below 2^32.
    entries += o.co64 ? u64(offset) : u32(static_cast<std::uint32_t>(offset));
  }
  const Bytes table = full_box(o.co64 ? "co64" : "stco", 0,
                               u32(static_cast<std::uint32_t>(offsets.size())) + entries);
  // dref holds one url entry with an empty location; only its flags matter here.
  const Bytes dref = full_box("dref", 0, u32(1) + full_box("url ", o.dref_flags, ""));
  return box(
      "trak",
      {box("mdia", {box("minf", {box("dinf", {dref}), box("stbl", {full_box("stsd", 0, u32(0)),
                                                                   table, o.more_tables})})})});
}

struct Layout {
  bool moov_first = true;
  bool udta = true;
  TrackOptions track = {};
  Bytes moov_extra = {};   // further children of moov, before udta
  Bytes before_mdat = {};  // top-level boxes between moov (or ftyp) and mdat
  Bytes after_all = {};    // top-level boxes at the end of the file
  // When true, moov is written with a 64-bit size header, and the test at 500 checks that the new
  // moov keeps it.
  bool wide_moov = false;
  bool mdat_to_end = false;  // mdat's size field is 0 (it must then be last)
};

// Every relaid file must begin with these exact bytes, which shows ftyp is copied untouched.
const Bytes kFtyp = box("ftyp", "M4A \0\0\0\0M4A mp42isom");

// A movie whose one track has two chunks, at the two markers inside mdat.
Bytes movie(const Layout& l) {
  // The old udta holds the title "Old title"; after a relayout, 494 expects "New" from kNewUdta.
  const Bytes udta =
      l.udta ? box("udta", {test::mdir_meta({test::ilst_item(test::a9("nam"), 1, "Old title")})})
             : Bytes();
  const Bytes mdat_payload = Bytes(kChunkOne) + Bytes(kChunkTwo);
  // With a size field of 0 the header is still 8 bytes, so the chunk offsets at mdat_at + 8 hold
  // either way.
  const Bytes mdat =
      l.mdat_to_end ? test::raw_box(0, "mdat", mdat_payload) : box("mdat", mdat_payload);
  auto moov_for = [&](std::uint64_t first_chunk) {
    const Bytes payload = full_box("mvhd", 0, Bytes(96, '\0')) +
                          track({first_chunk, first_chunk + kChunkOne.size()}, l.track) +
                          l.moov_extra + udta;
    return l.wide_moov ? test::box64("moov", payload) : box("moov", payload);
  };
  // moov is built once with dummy offsets only to learn its size; stco and co64 entries have a
  // fixed width, so the real moov has the same size.
  const std::uint64_t moov_size = moov_for(0).size();
  // When moov comes last it does not precede mdat, so mdat lies right after ftyp and before_mdat.
  std::uint64_t mdat_at = kFtyp.size() + l.before_mdat.size() + (l.moov_first ? moov_size : 0);
  // The first chunk starts just past mdat's 8-byte header, and the second follows 9 bytes later,
  // after kChunkOne.
  const Bytes moov = moov_for(mdat_at + 8);
  if (l.moov_first) return kFtyp + moov + l.before_mdat + mdat + l.after_all;
  return kFtyp + l.before_mdat + mdat + moov + l.after_all;
}

// Only the first moov is passed as bytes; the planner still sees every top box, so a second moov
// is refused, and an empty span stands for no moov at all.
std::expected<RelayoutPlan, std::string> plan_for(const Bytes& file, std::string_view new_udta) {
  auto boxes = read_top_boxes(MemorySource{span_of(file)}, file.size());
  if (!boxes) return std::unexpected(boxes.error().message());
  for (const TopBox& b : *boxes) {
    if (b.type == FourCC("moov")) {
      return plan_relayout(*boxes, file.size(), span_of(file).subspan(b.offset, b.size), new_udta);
    }
  }
  return plan_relayout(*boxes, file.size(), {}, new_udta);
}

// Pieces are joined in plan order: an OldRange copies that span of the old file, and a string is
// new bytes written as they are.
Bytes relaid_bytes(const RelayoutPlan& plan, const Bytes& old) {
  Bytes out;
  for (const LayoutPiece& piece : plan.pieces) {
    if (const auto* range = std::get_if<OldRange>(&piece)) {
      out += old.substr(range->offset, range->length);
    } else {
      out += std::get<std::string>(piece);
    }
  }
  return out;
}

// The payload of the first box at each step of `path`, walked with 32- and 64-bit sizes.
std::optional<std::string_view> payload_at(std::string_view bytes,
                                           const std::vector<std::string>& path) {
  std::string_view level = bytes;
  for (const std::string& type : path) {
    std::optional<std::string_view> found;
    std::size_t pos = 0;
    while (pos + 8 <= level.size()) {
      std::uint64_t size = be::u32(span_of(level).data() + pos);
      std::size_t header = 8;
      // Size 1 means a 64-bit size follows the type and the header is 16 bytes; size 0 means the
      // box runs to the end of the current level.
      if (size == 1) {
        size = be::u64(span_of(level).data() + pos + 8);
        header = 16;
      } else if (size == 0) {
        size = level.size() - pos;
      }
      // A size smaller than its header or running past the level ends the search at this level, so
      // bad fixtures cannot cause an out-of-range read.
      if (size < header || size > level.size() - pos) break;
      if (level.substr(pos + 4, 4) == type) {
        found = level.substr(pos + header, size - header);
        break;
      }
      pos += size;
    }
    if (!found) return std::nullopt;
    level = *found;
  }
  return level;
}

// Only the first trak is looked at; the table is tried as stco, then as co64.
std::vector<std::uint64_t> chunk_offsets(std::string_view file) {
  const std::vector<std::string> stbl = {"moov", "trak", "mdia", "minf", "stbl"};
  for (const char* type : {"stco", "co64"}) {
    std::vector<std::string> path = stbl;
    path.push_back(type);
    if (auto table = payload_at(file, path)) {
      const std::size_t width = std::string_view(type) == "co64" ? 8 : 4;
      std::vector<std::uint64_t> out;
      // After the 4-byte version and flags comes the entry count, and the entries start at byte 8
      // of the payload.
      for (std::uint32_t i = 0; i < be::u32(span_of(*table).data() + 4); ++i) {
        const std::uint8_t* entry = span_of(*table).data() + 8 + i * width;
        out.push_back(width == 8 ? be::u64(entry) : be::u32(entry));
      }
      return out;
    }
  }
  return {};
}

std::vector<std::string> top_types(std::string_view file) {
  return test::child_box_types(file, {});
}

const Bytes kNewUdta = box("udta", {test::mdir_meta({test::ilst_item(test::a9("nam"), 1, "New")})});

// ---------------------------------------------------------------------------------------------
// The plan on box fixtures

TEST(Relayout, MovesMoovToTheEndAndFollowsEveryChunk) {
  // 8 bytes of header plus 8 of zeros: a 16-byte free box.
  const Bytes free16 = box("free", Bytes(8, '\0'));
  const Bytes uuid = box("uuid", Bytes(16, 'u') + "<xmp/>");
  struct Case {
    const char* name;
    Layout layout;
    std::vector<std::string> types;  // the top-level boxes after the relayout
  };
  const std::vector<Case> cases = {
      {"faststart", {}, {"ftyp", "mdat", "moov"}},
      {"faststart co64", {.track = {.co64 = true}}, {"ftyp", "mdat", "moov"}},
      {"no udta", {.udta = false}, {"ftyp", "mdat", "moov"}},
      {"padding and a uuid before mdat, free at the end",
       {.before_mdat = free16 + uuid, .after_all = free16},
       {"ftyp", "free", "uuid", "mdat", "free", "moov"}},
      {"64-bit moov", {.wide_moov = true}, {"ftyp", "mdat", "moov"}},
      {"mdat to the end of the file", {.mdat_to_end = true}, {"ftyp", "mdat", "moov"}},
      {"moov last without udta", {.moov_first = false, .udta = false}, {"ftyp", "mdat", "moov"}},
      {"moov last, free after it",
       {.moov_first = false, .after_all = free16},
       {"ftyp", "mdat", "free", "moov"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every layout must give a plan whose pieces rebuild a file of exactly new_size bytes, with
    // moov at the end.
    const Bytes old = movie(c.layout);
    auto plan = plan_for(old, kNewUdta);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    const Bytes relaid = relaid_bytes(*plan, old);
    EXPECT_EQ(relaid.size(), plan->new_size);
    EXPECT_EQ(top_types(relaid), c.types);
    // Every chunk offset still points at its media.
    auto offsets = chunk_offsets(relaid);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(relaid.substr(offsets[0], kChunkOne.size()), kChunkOne);
    EXPECT_EQ(relaid.substr(offsets[1], kChunkTwo.size()), kChunkTwo);
    // Everything but moov is kept byte for byte (mdat's size field 0 gets the real size).
    EXPECT_TRUE(relaid.starts_with(kFtyp));
    auto mdat = payload_at(relaid, {"mdat"});
    ASSERT_TRUE(mdat);
    EXPECT_EQ(*mdat, Bytes(kChunkOne) + Bytes(kChunkTwo));
    EXPECT_EQ(read_current_tags(span_of(relaid)).title, "New");
    // The rest of moov is as it was, with the new udta in place of the old one.
    EXPECT_EQ(test::child_box_types(relaid, {"moov"}),
              (std::vector<std::string>{"mvhd", "trak", "udta"}));
    // A 64-bit moov keeps its 64-bit size field.
    const std::string& new_moov = std::get<std::string>(plan->pieces.back());
    // A 64-bit header begins with size 1; otherwise the first word is the whole moov size.
    EXPECT_EQ(be::u32(span_of(new_moov).data()), c.layout.wide_moov ? 1u : new_moov.size());
  }
}

TEST(Relayout, ChunkOffsetsNear4GiBMoveDownAndStay32Bit) {
  // Headers only: a moov of M bytes at 32, then an mdat that ends just below 4 GiB, with the
  // last chunk 16 bytes before its end.
  const std::uint64_t file_size = (std::uint64_t{1} << 32) - 1;
  // The first build only learns moov's size, which fixed-width stco entries keep the same once the
  // real offsets go in.
  Bytes moov = box("moov", {full_box("mvhd", 0, Bytes(96, '\0')), track({0, 0})});
  const std::uint64_t mdat_at = 32 + moov.size();
  const std::uint64_t last_chunk = file_size - 16;
  moov = box("moov", {full_box("mvhd", 0, Bytes(96, '\0')), track({mdat_at + 8, last_chunk})});
  // The boxes are listed by hand, so no 4 GiB buffer is needed; the planner gets only moov's bytes
  // and the sizes.
  const std::vector<TopBox> boxes = {
      {"ftyp", 0, 32},
      {"moov", 32, moov.size()},
      {"mdat", mdat_at, file_size - mdat_at},
  };
  auto plan = plan_relayout(boxes, file_size, span_of(moov), kNewUdta);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->pieces.size(), 3u);
  EXPECT_EQ(std::get<OldRange>(plan->pieces[0]), (OldRange{0, 32}));
  EXPECT_EQ(std::get<OldRange>(plan->pieces[1]), (OldRange{mdat_at, file_size - mdat_at}));
  const std::string& new_moov = std::get<std::string>(plan->pieces[2]);
  // With moov taken out from before mdat, every offset drops by moov.size(): the first to 40 (ftyp
  // 32 plus mdat's 8-byte header) and the last to last_chunk minus moov's size. Since they only
  // get smaller, stco stays 32-bit.
  EXPECT_EQ(chunk_offsets(new_moov),
            (std::vector<std::uint64_t>{32 + 8, last_chunk - moov.size()}));
  // The size changes only by the difference between the old and new moov, since ftyp and mdat are
  // copied whole.
  EXPECT_EQ(plan->new_size, file_size - moov.size() + new_moov.size());
}

TEST(Relayout, RefusesWhatItCannotProveSafe) {
  const Bytes moof = box("moof", {full_box("mfhd", 0, u32(1))});
  struct Case {
    const char* name;
    Bytes file;
    std::string_view reason;
  };
  const Bytes two_moovs = movie({}) + box("moov", {full_box("mvhd", 0, Bytes(96, '\0'))});
  Bytes into_moov = movie({});
  Bytes past_end = movie({});
  // The first chunk offset of the faststart fixture, pointed into moov and past the file.
  const std::size_t first_entry = into_moov.find("stco") + 12;
  be::set_u32(reinterpret_cast<std::uint8_t*>(into_moov.data()) + first_entry, 40);
  be::set_u32(reinterpret_cast<std::uint8_t*>(past_end.data()) + first_entry,
              static_cast<std::uint32_t>(past_end.size()));
  const std::vector<Case> cases = {
      {"mvex", movie({.moov_extra = box("mvex", {full_box("trex", 0, Bytes(20, '\0'))})}),
       relayout_texts::kFragmented},
      {"moof", movie({.after_all = moof}), relayout_texts::kFragmented},
      {"two moovs", two_moovs, relayout_texts::kMoovCount},
      {"no moov", kFtyp + box("mdat", "x"), relayout_texts::kMoovCount},
      {"bytes after the last box", movie({}) + "abc", relayout_texts::kTopLevelGap},
      {"a box past the end", movie({}) + test::raw_box(64, "free", ""), relayout_texts::kCutShort},
      {"a box smaller than its header", movie({}) + test::raw_box(4, "free", "abcd"),
       relayout_texts::kTopLevelGap},
      {"chunk inside moov", into_moov, relayout_texts::kChunkInMoov},
      {"chunk past the end", past_end, relayout_texts::kChunkPastFile},
      {"media in another file", movie({.track = {.dref_flags = 0}}),
       relayout_texts::kExternalMedia},
      {"saio", movie({.track = {.more_tables = full_box("saio", 0, u32(1) + u32(0))}}),
       relayout_texts::kOtherOffsets},
      {"meta with iloc", movie({.before_mdat = full_box("meta", 0, full_box("iloc", 0, ""))}),
       relayout_texts::kOtherOffsets},
      {"moov children cannot be stepped over", movie({.moov_extra = test::raw_box(4, "junk", "")}),
       relayout_texts::kMoovChildren},
      // Even where nothing moves: the new udta would land inside what cannot be read.
      {"moov last, its children cannot be stepped over",
       movie({.moov_first = false, .moov_extra = test::raw_box(4, "junk", "")}),
       relayout_texts::kMoovChildren},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = plan_for(c.file, kNewUdta);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), c.reason);
  }
  // Offsets and tables elsewhere do not matter when nothing moves.
  EXPECT_TRUE(plan_for(movie({.moov_first = false, .track = {.dref_flags = 0}}), kNewUdta));
}

// ---------------------------------------------------------------------------------------------
// The step on a file

TEST(RewriteWithRelayout, WritesTheTagsInTheSamePassAndTheFileTakesInPlaceRewritesAfter) {
  test::TempDir dir;
  const std::string path = dir.file("song.m4a");
  // The free box before mdat must stay in place, as the expected order at 591 shows.
  test::write_file(path, movie({.before_mdat = box("free", Bytes(8, '\0'))}));
  MetadataEdit edit = test::title_edit(path, "Mới");
  edit.set.directors = "Đạo diễn";
  auto done = rewrite_with_relayout(edit);
  ASSERT_TRUE(done.has_value()) << done.error().error.message();
  const Bytes after = test::read_file(path);
  EXPECT_TRUE(after.starts_with(kFtyp));  // brands as they were
  EXPECT_EQ(top_types(after), (std::vector<std::string>{"ftyp", "free", "mdat", "moov"}));
  const StandardFields tags = read_current_tags(span_of(after));
  EXPECT_EQ(tags.title, "Mới");
  EXPECT_EQ(tags.directors, "Đạo diễn");
  EXPECT_EQ(test::child_box_types(after, {}).size(), 4u);
  // Nothing is left beside it, and the in-place rewrite now takes the file as it is.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // With moov now after mdat, the in-place rewrite accepts the file.
  EXPECT_TRUE(rewrite_tags(test::title_edit(path, "Again")).has_value());
}

TEST(RewriteWithRelayout, TellsARefusedLayoutFromOtherFailures) {
  test::TempDir dir;
  const std::string path = dir.file("clip.mp4");
  const Bytes fragmented = movie({.after_all = box("moof", {full_box("mfhd", 0, u32(1))})});
  test::write_file(path, fragmented);
  auto refused = rewrite_with_relayout(test::title_edit(path));
  ASSERT_FALSE(refused.has_value());
  // layout_refused separates a layout the planner will not move from other failures; the message
  // adds a prefix to the planner's text, and the file is left byte for byte unchanged.
  EXPECT_TRUE(refused.error().layout_refused);
  EXPECT_EQ(refused.error().error.message(),
            "Không sắp xếp lại được tệp: " + std::string(relayout_texts::kFragmented));
  EXPECT_EQ(test::read_file(path), fragmented);

  test::write_file(path, movie({}));
  // A 4097-byte title is over the 4096-byte field limit, so this fails in tag checks, not in the
  // layout.
  MetadataEdit too_long = test::title_edit(path, std::string(4097, 'x'));
  auto breach = rewrite_with_relayout(too_long);
  ASSERT_FALSE(breach.has_value());
  EXPECT_FALSE(breach.error().layout_refused);
  EXPECT_EQ(breach.error().error.message(), "Trường 'title' vượt quá 4096 byte");
  auto missing = rewrite_with_relayout(test::title_edit(dir.file("missing.mp4")));
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().layout_refused);
  // Neither failed call changed the file at path, which still matches a fresh movie({}).
  EXPECT_EQ(test::read_file(path), movie({}));
}

}  // namespace
}  // namespace korvel
