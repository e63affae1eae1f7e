/*
 * Checks the tag reader, which turns the bytes of an MP4 file into StandardFields. It finds
 * moov/udta, reads the ilst items of the meta whose handler is mdir, and reads the entries of the
 * Xtra box. Case tables built from the box helpers cover box layouts, the meta walk, item
 * decoding, UTF-8 checks and Xtra entries; expect_cases runs a table through the in-memory reader.
 * Separate tests pin the rating conversions, split_tags and decode_xtra_text. The file-based
 * reader must agree with the in-memory one on every case and must report failing reads as io
 * errors.
 */
#include "pipeline/tag_reader.hpp"
#include "io_error.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pipeline/tag_table.hpp"
#include "pipeline/xtra.hpp"
#include "support/boxes.hpp"

// Expected values name only their present fields; the others are absent by default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace korvel {

// Failure output: the present fields, by name.
void PrintTo(const StandardFields& fields, std::ostream* os) {
  // One overload per value type a field can hold, so std::visit below picks the printer by the
  // type inside the optional.
  struct Show {
    std::ostream& os;
    void operator()(const std::string& s) const { os << '"' << s << '"'; }
    void operator()(const std::vector<std::string>& v) const {
      os << '[';
      for (const auto& s : v) os << '"' << s << "\" ";
      os << ']';
    }
    // An ostream prints uint8_t as a character, so the value is widened to int; a rating of 3 then
    // prints as 3 rather than byte 0x03.
    void operator()(std::uint8_t n) const { os << int{n}; }
    void operator()(std::uint16_t n) const { os << n; }
    void operator()(const DiscPair& p) const { os << p.disc << '/' << p.total; }
  };
  *os << '{';
  // Walks the shared field table, so every field the reader knows is printed, in table order, with
  // no change needed here when a field is added.
  for (const FieldBinding& b : kFieldTable) {
    std::visit(
        [&](auto member) {
          // Each member is a pointer to an optional member of StandardFields; absent fields print
          // nothing, so {} means no field was read.
          if (const auto& value = fields.*member) {
            *os << b.field << '=';
            Show{*os}(*value);
            *os << ' ';
          }
        },
        b.member);
  }
  *os << '}';
}

namespace {

using namespace korvel::test;
using Tags = std::vector<std::string>;

// One table row: name labels failures through SCOPED_TRACE, file holds the whole input, and
// expected names only the fields that must be present.
struct Case {
  std::string name;
  Bytes file;
  StandardFields expected;
};

// Runs every case even after a failure, since EXPECT_EQ does not leave the loop.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_current_tags(span_of(c.file)), c.expected);
  }
}

// ---- fixture builders ----

Bytes text_item(std::string_view code, std::string_view text) {
  return ilst_item(code, 1, text);
}
Bytes ilst(std::initializer_list<Bytes> items) {
  return box("ilst", items);
}
Bytes meta(std::string_view handler, std::initializer_list<Bytes> children) {
  Bytes payload = hdlr(handler);
  for (const auto& c : children) payload += c;
  return full_box("meta", 0, payload);
}
Bytes xtra(std::initializer_list<Bytes> entries) {
  return box("Xtra", entries);
}
Bytes text_value(std::u16string_view text) {
  // A text value as the Xtra tests build it: type 8, UTF-16LE units, then one two-byte NUL
  // terminator.
  return xtra_value(8, utf16le(text) + Bytes(2, '\0'));
}
// The same bytes with another 32-bit size field.
Bytes with_size(Bytes bytes, std::uint32_t size) {
  // Keeps type and payload but replaces the first four bytes, the box's size field, so a test can
  // claim a length the bytes do not have; with_size on a 20-byte box with 500 claims 480 bytes
  // that are not there.
  return u32(size) + bytes.substr(4);
}
Bytes disk(std::uint16_t disc, std::uint16_t total) {
  // An eight-byte disk payload: a zero word, disc, total, and a trailing zero word; disk(2, 5)
  // gives 00 00 00 02 00 05 00 00.
  return u16(0) + u16(disc) + u16(total) + u16(0);
}
Bytes nam(std::string_view text) {
  return text_item(a9("nam"), text);
}
Bytes subtitle(std::u16string_view text) {
  return xtra_text_entry("WM/SubTitle", text);
}

StandardFields titled(std::string title) {
  return {.title = std::move(title)};
}

// Box layouts around moov and udta, all carrying the same tags, so each expected value is either
// both fields or nothing.
std::vector<Case> layout_cases() {
  const Bytes ftyp = box("ftyp", "isom");
  // A mdir meta with ©nam "T" and an Xtra with WM/SubTitle "S"; only the boxes wrapped around them
  // change from case to case.
  const Bytes tags = concat({mdir_meta({nam("T")}), xtra({subtitle(u"S")})});
  const StandardFields both{.title = "T", .subtitle = "S"};
  // A size field of 0 (box runs to the end of its container) is accepted like a 64-bit size. A
  // size larger than what is left, or below the 8-byte header, hides the tags.
  return {
      {"no moov", ftyp + box("mdat", tags), {}},
      {"moov without udta", ftyp + box("moov", {box("trak", tags)}), {}},
      {"moov past the end of the file", ftyp + raw_box(500, "moov", box("udta", tags)), {}},
      {"udta past the end of moov", box("moov", raw_box(500, "udta", tags)) + box("mdat", ""), {}},
      {"udta smaller than its header", box("moov", raw_box(4, "udta", tags)), {}},
      {"moov with a 64-bit size", ftyp + box64("moov", box("udta", tags)), both},
      {"moov with size field 0", ftyp + raw_box(0, "moov", box("udta", tags)), both},
      {"udta with a 64-bit size", ftyp + box("moov", {box64("udta", tags)}), both},
      {"udta with size field 0", ftyp + box("moov", {raw_box(0, "udta", tags)}), both},
      {"udta after other moov children",
       mp4_with_udta({box("free", ""), mdir_meta({nam("T")}), xtra({subtitle(u"S")})}), both},
  };
}

// One file carrying every supported field; the expected value also shows the mappings. For
// example, ©wrt gives composers, WM/ContentDistributor gives content_provider and tmpo 128 gives
// beats_per_minute. WM/Category "a;b" becomes two tags, and a stored rating of 50 lies in 38..62,
// so it reads as 3 stars.
std::vector<Case> every_field_case() {
  const Bytes file = mp4_with_udta({
      mdir_meta({text_item(a9("nam"), "Tiêu đề"), text_item(a9("cmt"), "line 1\nline 2"),
                 text_item(a9("ART"), "Artist"), text_item(a9("day"), "2024"),
                 text_item(a9("gen"), "Drama"), text_item(a9("wrt"), "Composer"),
                 ilst_item("disk", 0, disk(2, 5)), ilst_item("tmpo", 21, u16(128))}),
      xtra({xtra_text_entry("WM/SubTitle", u"Sub"), xtra_int_entry("WM/SharedUserRating", 50),
            xtra_text_entry("WM/Category", u"a;b"),
            xtra_text_entry("WM/Director", u"Dir \U0001F3AC"),
            xtra_text_entry("WM/Producer", u"Prod"), xtra_text_entry("WM/Writer", u"Wri"),
            xtra_text_entry("WM/Publisher", u"Pub"),
            xtra_text_entry("WM/ContentDistributor", u"Dist"),
            xtra_text_entry("WM/EncodedBy", u"Enc"),
            xtra_text_entry("WM/AuthorURL", u"https://a.example"),
            xtra_text_entry("WM/PromotionURL", u"https://p.example"),
            xtra_text_entry("WM/ParentalRating", u"PG"),
            xtra_text_entry("WM/ParentalRatingReason", u"Reason"),
            xtra_text_entry("WM/Conductor", u"Cond"), xtra_text_entry("WM/Period", u"Baroque"),
            xtra_text_entry("WM/Mood", u"Calm"), xtra_text_entry("WM/InitialKey", u"C#m")}),
  });
  return {{"every field",
           file,
           {.title = "Tiêu đề",
            .subtitle = "Sub",
            .rating = 3,
            .tags = Tags{"a", "b"},
            .comments = "line 1\nline 2",
            .contributing_artists = "Artist",
            .year = "2024",
            .genre = "Drama",
            .directors = "Dir \xF0\x9F\x8E\xAC",
            .producers = "Prod",
            .writers = "Wri",
            .publisher = "Pub",
            .content_provider = "Dist",
            .encoded_by = "Enc",
            .author_url = "https://a.example",
            .promotion_url = "https://p.example",
            .parental_rating = "PG",
            .parental_rating_reason = "Reason",
            .composers = "Composer",
            .conductors = "Cond",
            .period = "Baroque",
            .mood = "Calm",
            .part_of_set = DiscPair{2, 5},
            .initial_key = "C#m",
            .beats_per_minute = 128}}};
}

// Cases on how the reader picks the tag meta inside udta and how a bad child box ends or skips
// part of a walk. The meta walk and the Xtra walk run separately, so one can stop while the other
// still yields fields.
std::vector<Case> meta_walk_cases() {
  const Bytes s = xtra({subtitle(u"S")});
  // Claims 500 bytes though the box is far shorter; placed last in udta, its ilst is still read up
  // to udta's end.
  Bytes long_meta = with_size(mdir_meta({nam("T")}), 500);
  return {
      {"a meta with another handler, then the tag meta",
       mp4_with_udta({meta("abcd", {ilst({nam("wrong")})}), meta("mdir", {ilst({nam("right")})})}),
       titled("right")},
      {"a tag meta without ilst ends the meta walk; Xtra is still read",
       mp4_with_udta({meta("mdir", {}), mdir_meta({nam("later")}), s}),
       {.subtitle = "S"}},
      {"ilst before hdlr", mp4_with_udta({full_box("meta", 0, ilst({nam("T")}) + hdlr("mdir"))}),
       titled("T")},
      {"a meta reaching past udta is read up to udta's end",
       mp4_with_udta({s, long_meta}),
       {.title = "T", .subtitle = "S"}},
      {"a meta smaller than 12 bytes is stepped over",
       mp4_with_udta(
           {raw_box(10, "meta", "ab"), raw_box(12, "meta", u32(0)), mdir_meta({nam("T")})}),
       titled("T")},
      {"an hdlr smaller than 24 bytes is stepped over",
       mp4_with_udta({full_box(
           "meta", 0,
           raw_box(20, "hdlr", u32(0) + u32(0) + "abcd") + hdlr("mdir") + ilst({nam("T")}))}),
       titled("T")},
      {"an hdlr running past its meta: not the tag meta",
       mp4_with_udta({full_box("meta", 0, with_size(hdlr("mdir"), 300) + ilst({nam("wrong")})),
                      mdir_meta({nam("right")})}),
       titled("right")},
      {"a child of size below 8 ends the handler search",
       mp4_with_udta({full_box("meta", 0, raw_box(4, "free", "") + hdlr("mdir") + ilst({nam("x")})),
                      mdir_meta({nam("right")})}),
       titled("right")},
      {"a child of size below 8 before ilst: no items, the walk ends",
       mp4_with_udta({full_box("meta", 0, hdlr("mdir") + raw_box(4, "free", "") + ilst({nam("x")})),
                      mdir_meta({nam("y")})}),
       {}},
      {"a udta child with size field 0 ends both walks",
       mp4_with_udta({raw_box(0, "free", ""), mdir_meta({nam("T")}), s}),
       {}},
      {"a udta child with size field 0 after the tags",
       mp4_with_udta({mdir_meta({nam("T")}), s, raw_box(0, "free", "")}),
       {.title = "T", .subtitle = "S"}},
      {"a udta child running past udta ends both walks",
       mp4_with_udta(
           {s, with_size(box("free", ""), 400), mdir_meta({nam("T")}), xtra({subtitle(u"later")})}),
       {.subtitle = "S"}},
  };
}

// Cases on single ilst items: which data atom counts, which type indicators and payload sizes are
// accepted, and how a repeated item settles the field. A later text-typed tmpo leaves
// beats_per_minute absent, while a later ©nam that fails UTF-8 keeps the earlier title.
std::vector<Case> item_cases() {
  // Wraps the items in one mdir meta inside udta, so each case varies only the ilst contents.
  auto file = [](std::initializer_list<Bytes> items) { return mp4_with_udta({mdir_meta(items)}); };
  // Type 13 items and ---- freeform items are not read as fields; the reader must step over them
  // and still find the ©nam after them.
  const Bytes covr = ilst_item("covr", 13, "\x89PNG\r\n");
  const Bytes freeform = box("----", {box("mean", u32(0) + "com.apple.iTunes"),
                                      box("name", u32(0) + "X"), data_atom(1, "v")});
  return {
      // Other writers end the pair after the total.
      {"disk with a 6-byte payload",
       file({ilst_item("disk", 0, u16(0) + u16(1) + u16(2))}),
       {.part_of_set = DiscPair{1, 2}}},
      {"disk with a 7-byte payload",
       file({ilst_item("disk", 0, u16(0) + u16(1) + u16(2) + "x")}),
       {}},
      // A numeric genre indexes the ID3v1 list from 1; a genre text wins wherever it stands.
      {"gnre alone", file({ilst_item("gnre", 0, u16(18))}), {.genre = "Rock"}},
      {"gnre past the Winamp list", file({ilst_item("gnre", 0, u16(149))}), {}},
      {"gnre 0", file({ilst_item("gnre", 0, u16(0))}), {}},
      {"gnre and a genre text",
       file({text_item(a9("gen"), "Jazz"), ilst_item("gnre", 0, u16(18))}),
       {.genre = "Jazz"}},
      {"disk stored as text", file({text_item("disk", "1/2")}), {}},
      {"disk with another type indicator", file({ilst_item("disk", 21, disk(1, 2))}), {}},
      {"tmpo stored as text", file({text_item("tmpo", "120")}), {}},
      {"tmpo with a 4-byte payload", file({ilst_item("tmpo", 21, u32(120))}), {}},
      {"a text tmpo replaces a usable one",
       file({ilst_item("tmpo", 21, u16(120)), text_item("tmpo", "90")}),
       {}},
      {"a usable tmpo replaces a text one",
       file({text_item("tmpo", "90"), ilst_item("tmpo", 21, u16(120))}),
       {.beats_per_minute = 120}},
      {"the second of two nam items", file({nam("one"), nam("two")}), titled("two")},
      {"a second nam that is not UTF-8 replaces nothing", file({nam("one"), nam("t\xFFo")}),
       titled("one")},
      {"a nam of raw bytes", file({ilst_item(a9("nam"), 0, "raw")}), {}},
      {"an empty text is present", file({nam("")}), titled("")},
      {"texts are kept as they are", file({nam("  spaced  ")}), titled("  spaced  ")},
      {"only the first of two data atoms",
       file({box(a9("nam"), {data_atom(1, "one"), data_atom(1, "two")})}), titled("one")},
      {"an unusable first data atom skips the item",
       file({box(a9("nam"), {data_atom(13, "img"), data_atom(1, "two")})}),
       {}},
      {"a data atom below 16 bytes is stepped over",
       file({box(a9("nam"), {raw_box(12, "data", u32(1)), data_atom(1, "x")})}), titled("x")},
      {"other children before the data atom",
       file({box(a9("nam"), {box("name", "abc"), data_atom(1, "x")})}), titled("x")},
      {"cover art and freeform items are read past", file({covr, freeform, nam("T")}), titled("T")},
      {"an item without a data atom is skipped",
       file({box(a9("gen"), ""), box(a9("day"), {box("name", "x")}), nam("T")}), titled("T")},
      {"a data atom running past its item skips the item",
       file({box(a9("gen"), raw_box(100, "data", u32(1) + u32(0) + "g")), nam("T")}), titled("T")},
      {"a data child of size below 8 skips the item",
       file({box(a9("gen"), raw_box(0, "data", u32(1) + u32(0) + "g")), nam("T")}), titled("T")},
      {"an item of size below 8 ends the item walk",
       file({nam("T"), raw_box(4, "xxxx", ""), text_item(a9("gen"), "G")}), titled("T")},
      {"an item running past ilst ends the item walk",
       file({nam("T"), with_size(text_item(a9("gen"), "G"), 200)}), titled("T")},
  };
}

// Each text becomes a ©nam; a valid one must come back byte for byte and an invalid one must leave
// the title absent. The invalid set covers overlong forms, surrogates, code points above U+10FFFF,
// truncation, stray continuation bytes and five-byte forms.
std::vector<Case> utf8_cases() {
  struct Text {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const std::vector<Text> texts = {
      {"two- to four-byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"overlong NUL", "a\xC0\x80", false},
      {"overlong three-byte form", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated sequence", "\xE2\x82", false},
      {"lone continuation byte", "\x80", false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false},
  };
  std::vector<Case> cases;
  for (const auto& t : texts) {
    // The prefix keeps these generated names apart from the other cases in failure output.
    cases.push_back({std::string("UTF-8: ") + t.name, mp4_with_udta({mdir_meta({nam(t.bytes)})}),
                     t.valid ? titled(t.bytes) : StandardFields{}});
  }
  return cases;
}

// Cases on the Xtra box: value types and sizes, repeated names and boxes, UTF-16 decoding, and the
// bounds that end the entry walk. Many cases put a valid WM/Mood after the broken entry. A skipped
// entry still lets the mood be read, while an ended walk loses it, so the two outcomes are told
// apart.
std::vector<Case> xtra_cases() {
  auto file = [](std::initializer_list<Bytes> entries) { return mp4_with_udta({xtra(entries)}); };
  const Bytes mood = xtra_text_entry("WM/Mood", u"M");
  // Builds a file whose only Xtra entry is WM/SharedUserRating holding the given integer;
  // rating(255) reads as 5 stars.
  auto rating = [](std::uint64_t stored) {
    return mp4_with_udta({xtra({xtra_int_entry("WM/SharedUserRating", stored)})});
  };
  // Of two Xtra boxes only the last counts, even one with no entries, so a trailing empty 64-bit
  // Xtra clears the earlier subtitle. A trailing header with no room for its 64-bit size ends the
  // walk instead, and the earlier box stays in force.
  return {
      {"rating 0 gives 0 stars", rating(0), {.rating = 0}},
      {"rating 255 gives 5 stars", rating(255), {.rating = 5}},
      {"rating stored as text", file({xtra_text_entry("WM/SharedUserRating", u"50")}), {}},
      {"rating with 4 bytes of data",
       file({xtra_entry("WM/SharedUserRating", 1, xtra_value(19, u32(50)))}),
       {}},
      {"WM/Director stored as an integer", file({xtra_int_entry("WM/Director", 5)}), {}},
      {"tags split and trimmed",
       file({xtra_text_entry("WM/Category", u"a; ;b;;c ")}),
       {.tags = Tags{"a", "b", "c"}}},
      {"an empty WM/Category is an empty list",
       file({xtra_text_entry("WM/Category", u"")}),
       {.tags = Tags{}}},
      {"a WM/Category of one ';' is an empty list",
       file({xtra_text_entry("WM/Category", u";")}),
       {.tags = Tags{}}},
      {"an empty text is present", file({subtitle(u"")}), {.subtitle = ""}},
      {"a value ending in two NUL units keeps one",
       file({subtitle(std::u16string(u"x\0", 2))}),
       {.subtitle = std::string("x\0", 2)}},
      {"an unpaired surrogate reads as U+FFFD",
       file({subtitle(std::u16string{u'a', char16_t(0xD83C), u'b'})}),
       {.subtitle = "a\uFFFDb"}},
      {"two Xtra boxes: only the last is read",
       mp4_with_udta({xtra({subtitle(u"first"), mood}), xtra({subtitle(u"second")})}),
       {.subtitle = "second"}},
      {"an Xtra with a 64-bit size",
       mp4_with_udta({box64("Xtra", subtitle(u"S"))}),
       {.subtitle = "S"}},
      {"an Xtra with a 64-bit size smaller than its header has no entries",
       mp4_with_udta({xtra({subtitle(u"S")}), u32(1) + "Xtra" + u64(12)}),
       {}},
      {"a size field 1 without room for the 64-bit size ends the Xtra walk",
       mp4_with_udta({xtra({subtitle(u"S")}), u32(1) + "Xtra" + "1234"}),
       {.subtitle = "S"}},
      {"two entries of one name: the last",
       file({subtitle(u"one"), subtitle(u"two")}),
       {.subtitle = "two"}},
      {"two entries of one name: the last usable",
       file({subtitle(u"one"), xtra_entry("WM/SubTitle", 0, text_value(u"two"))}),
       {.subtitle = "one"}},
      {"value count 2: the first value",
       file({xtra_entry("WM/SubTitle", 2, text_value(u"one") + text_value(u"two"))}),
       {.subtitle = "one"}},
      {"value count 2 with garbage after the first value",
       file({xtra_entry("WM/SubTitle", 2, text_value(u"one") + "\xFF\xFF"), mood}),
       {.subtitle = "one", .mood = "M"}},
      {"an unknown value type is skipped",
       file({xtra_entry("WM/SubTitle", 1, xtra_value(3, "abcd")), mood}),
       {.mood = "M"}},
      {"a value size below 6 is skipped",
       file({xtra_entry("WM/SubTitle", 1, u32(5) + u16(8) + "a"), mood}),
       {.mood = "M"}},
      {"a value running past its entry is skipped",
       file({xtra_entry("WM/SubTitle", 1, u32(100) + u16(8) + "a\0"), mood}),
       {.mood = "M"}},
      {"no room for the value's size and type",
       file({xtra_entry("WM/SubTitle", 1, ""), xtra_entry("WM/Period", 1, u32(6)), mood}),
       {.mood = "M"}},
      {"a name that is not UTF-8 is skipped",
       file({xtra_text_entry("WM/Sub\xFFTitle", u"x"), mood}),
       {.mood = "M"}},
      {"an entry size below 12 ends the entry walk",
       file({subtitle(u"S"), u32(8) + u32(0), mood}),
       {.subtitle = "S"}},
      {"a name longer than its entry ends the entry walk",
       file({subtitle(u"S"), u32(12) + u32(5) + u32(1), mood}),
       {.subtitle = "S"}},
      {"an entry running past Xtra ends the entry walk",
       file({subtitle(u"S"), with_size(mood, 300)}),
       {.subtitle = "S"}},
      {"fewer than 8 bytes left end the entry walk",
       file({subtitle(u"S"), u32(40)}),
       {.subtitle = "S"}},
  };
}

// Concatenates every case list, in order, for the file-reader comparison.
std::vector<Case> all_cases() {
  std::vector<Case> all;
  for (auto list : {layout_cases(), every_field_case(), meta_walk_cases(), item_cases(),
                    utf8_cases(), xtra_cases()}) {
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

// Each TEST groups related tables so a failure points at one part of the reader.
TEST(ReadCurrentTags, ReadsTheTagBoxesOfAFile) {
  expect_cases(layout_cases());
  expect_cases(every_field_case());
}
TEST(ReadCurrentTags, FollowsTheMetaWalk) {
  expect_cases(meta_walk_cases());
}
TEST(ReadCurrentTags, DecodesIlstItems) {
  expect_cases(item_cases());
  expect_cases(utf8_cases());
}
TEST(ReadCurrentTags, DecodesXtraEntries) {
  expect_cases(xtra_cases());
}

TEST(Rating, StarsAndStoredValuesConvertBothWays) {
  const std::vector<std::pair<std::uint64_t, int>> read = {
      {0, 0},  {1, 1},  {12, 1}, {13, 2}, {37, 2},  {38, 3},   {62, 3},
      {63, 4}, {87, 4}, {88, 5}, {99, 5}, {255, 5}, {~0ull, 5}};
  for (auto [stored, stars] : read) {
    EXPECT_EQ(stars_from_stored_rating(stored), stars) << stored;
  }
  const std::vector<std::pair<int, std::uint64_t>> written = {{0, 0},  {1, 1},  {2, 25}, {3, 50},
                                                              {4, 75}, {5, 99}, {7, 99}, {255, 99}};
  for (auto [stars, stored] : written) {
    EXPECT_EQ(stored_rating_from_stars(static_cast<std::uint8_t>(stars)), stored) << stars;
    // Every written value reads back as the stars it came from (up to 5).
    EXPECT_EQ(stars_from_stored_rating(stored), std::min(stars, 5));
  }
}

// split_tags cuts at each ';', trims white space including Unicode forms such as U+3000, U+00A0
// and U+2028, and drops pieces left empty. So "a; ;b;;c " gives three tags and ";" gives none;
// inner spaces stay, as in "two words".
TEST(SplitTags, CutsAtSemicolonsAndTrimsUnicodeWhiteSpace) {
  const std::vector<std::pair<std::string, Tags>> cases = {
      {"a; ;b;;c ", {"a", "b", "c"}},
      {"", {}},
      {";", {}},
      {"one", {"one"}},
      {"two words ; x", {"two words", "x"}},
      {"\t\n a \r", {"a"}},
      {"\u3000wide\u00A0;\u2028", {"wide"}},
      {"\u200Bzw", {"\u200Bzw"}},  // U+200B is not white space
      {"x\u00E9 ", {"x\u00E9"}},
  };
  for (const auto& [text, tags] : cases) {
    EXPECT_EQ(split_tags(text), tags) << text;
  }
}

// decode_xtra_text drops one trailing NUL unit and any odd final byte, and turns each unpaired
// surrogate into U+FFFD (EF BF BD). A proper pair such as D83C DFAC becomes one four-byte
// character, and a low surrogate before a high one gives two replacements. With two trailing NUL
// units only one is dropped, so "ab" plus four zero bytes gives "ab\0".
TEST(XtraText, DecodesUtf16le) {
  auto units = [](std::u16string s) { return utf16le(s); };
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {units(u"ab") + Bytes(2, '\0'), "ab"},
      {units(u"ab"), "ab"},
      {units(u"ab") + Bytes(4, '\0'), std::string("ab\0", 3)},
      {units(u"ab") + Bytes(2, '\0') + "A", "ab"},  // odd last byte ignored
      {"", ""},
      {Bytes(2, '\0'), ""},
      {units(u"\U0001F3AC"), "\xF0\x9F\x8E\xAC"},
      {units({u'a', char16_t(0xD83C), u'b'}), "a\uFFFDb"},
      {units({char16_t(0xDC00)}), "\xEF\xBF\xBD"},
      {units({u'a', char16_t(0xD83C)}) + Bytes(2, '\0'), "a\xEF\xBF\xBD"},
      {units({char16_t(0xDF2C), char16_t(0xD83C)}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {units(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& [data, text] : cases) {
    EXPECT_EQ(decode_xtra_text(span_of(data)), text);
  }
}

// ---- reading from a file ----

Result<StandardFields> read_file_tags(const std::string& path) {
  // read_tags_from_file takes the size as a separate argument, so the file is opened and measured
  // first; open and size errors are passed through to_app_error.
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(to_app_error(file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(to_app_error(size.error()));
  return read_tags_from_file(*file, *size);
}

// Every in-memory case, plus layouts that only the box layer rejects, is written to its own file.
// Each must give exactly what read_current_tags gives for the same bytes; the Case's expected
// value is not used here.
TEST(ReadTagsFromFile, GivesWhatTheInMemoryReaderGives) {
  TempDir dir;
  std::vector<Case> cases = all_cases();
  // Layouts that only the box layer rejects.
  const Bytes moov = box("moov", box("udta", mdir_meta({nam("T")})));
  // The added layouts: an empty file, three bytes, a moov of size 4, and a moov whose 64-bit size
  // is the maximum value. Also a udta whose 64-bit size 12 is below its 16-byte header, a moov cut
  // one byte short, and a moov followed by one stray byte.
  for (const Bytes& bytes :
       {Bytes(), Bytes("abc"), raw_box(4, "moov", ""), u32(1) + "moov" + u64(~0ull),
        box("moov", u32(1) + "udta" + u64(12)), moov.substr(0, moov.size() - 1), moov + "x"}) {
    cases.push_back({"hostile layout", bytes, {}});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string path = dir.file("case" + std::to_string(i) + ".mp4");
    write_file(path, cases[i].file);
    auto from_file = read_file_tags(path);
    // Malformed layouts must still succeed, so structural problems give absent fields rather than
    // an error.
    ASSERT_TRUE(from_file.has_value()) << from_file.error().message();
    EXPECT_EQ(*from_file, read_current_tags(span_of(cases[i].file)));
  }
}

// The 5 GiB mdat puts moov beyond any 32-bit offset, so the reader must follow 64-bit sizes and
// positions; writing past the end leaves a hole instead of 5 GiB of data.
TEST(ReadTagsFromFile, ReachesMoovPastFourGibibytesOfMediaData) {
  // A sparse file: a 64-bit mdat of 5 GiB, then moov. Only box headers are read on the way.
  TempDir dir;
  const std::string path = dir.file("big.mp4");
  const std::uint64_t mdat_size = 5ull << 30;
  const Bytes head = box("ftyp", "isom") + u32(1) + "mdat" + u64(mdat_size);
  const Bytes moov = box("moov", box("udta", mdir_meta({nam("far")})));
  write_file(path, head);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // The ftyp box takes 12 bytes, and mdat_size counts mdat's own 16-byte header. So moov starts at
  // 12 + 5368709120 = 5368709132.
  const auto at = static_cast<off_t>(12 + mdat_size);
  ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), at), static_cast<ssize_t>(moov.size()));
  ::close(fd);

  auto tags = read_file_tags(path);
  ASSERT_TRUE(tags.has_value()) << tags.error().message();
  EXPECT_EQ(*tags, titled("far"));
}

// Failing reads must come back as io_error values carrying the errno, not as empty fields.
TEST(ReadTagsFromFile, ReportsFailedReads) {
  TempDir dir;
  // A folder opens for reading, but reading it fails.
  auto folder = platform::File::open_read(dir.path());
  ASSERT_TRUE(folder.has_value());
  // 4096 is only a claimed size; the first read of the directory fails with EISDIR.
  auto tags = read_tags_from_file(*folder, 4096);
  ASSERT_FALSE(tags.has_value());
  EXPECT_EQ(tags.error(), io_error(EISDIR));

  // A file shorter than the size it was said to have (it changed since).
  const std::string path = dir.file("short.mp4");
  const Bytes file = box("ftyp", "isom") + box("free", "");  // the search for moov goes on
  write_file(path, file);
  auto opened = platform::File::open_read(path);
  ASSERT_TRUE(opened.has_value());
  // Claiming 100 more bytes than exist makes the walker try to read past the real end after free;
  // that short read is reported as EIO.
  auto shrunk = read_tags_from_file(*opened, file.size() + 100);
  ASSERT_FALSE(shrunk.has_value());
  EXPECT_EQ(shrunk.error(), io_error(EIO));
}

}  // namespace
}  // namespace korvel
