// Golden-output tests of the boxlister program: each file is written from bytes, the built
// executable runs on it as a child process, and its whole standard output, standard error and
// exit status are compared exactly.

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/boxes.hpp"

// posix_spawn takes the environment explicitly; passing this process's environ gives the child,
// FFmpeg and the shell included, the same variables as the test.
extern char** environ;

namespace {

using namespace korvel::test;  // the byte builders, TempDir, read_file and write_file
using namespace std::string_literals;

// mean and name: version and flags, then the text.
Bytes versioned(std::string_view type, std::string_view text) {
  return full_box(type, 0, text);
}

const Bytes kFtyp = box("ftyp", "isom" + u32(0x200) + "isom");  // 20 bytes: moov starts at 20

// ftyp, then moov holding only a udta with these children (udta at 28, children at 36).
Bytes in_udta(const Bytes& children) {
  return kFtyp + box("moov", box("udta", children));
}
// Only the first two levels of a listing carry "@ offset". moov's size counts its own header,
// udta's header and the children, so 13 bytes of children give moov 29 and udta 21.
std::string udta_lines(const Bytes& children) {
  return "moov (size=" + std::to_string(16 + children.size()) +
         ", @ 20)\n  udta (size=" + std::to_string(8 + children.size()) + ", @ 28)\n";
}

// ---- running the program --------------------------------------------------------------

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs `program` with exactly these arguments (argv[0] included), stdin from /dev/null.
ProgramRun run_program(const char* program, const TempDir& dir,
                       const std::vector<std::string>& argv) {
  // Output goes to files and is read only after the child has exited, so no pipe has to be drained
  // while waitpid blocks. O_TRUNC lets one folder serve several runs.
  const std::string out_path = dir.file("stdout");
  const std::string err_path = dir.file("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With standard input on /dev/null, a program that reads it sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> args;
  // posix_spawn wants a null-terminated array of char*. The strings in argv outlive the call, so
  // pointing into them is enough.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // Unlike posix_spawnp, posix_spawn does not search PATH, so program must be a path to the
  // executable.
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (spawned != 0) return run;
  int wstatus = 0;
  if (::waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) return run;
  run.status = WEXITSTATUS(wstatus);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

ProgramRun run_boxlister(const TempDir& dir, const std::vector<std::string>& argv) {
  return run_program(BOXLISTER_PATH, dir, argv);
}

ProgramRun list_bytes(const TempDir& dir, std::string_view bytes) {
  // The input is always in.mp4 in the run's folder, which is what opening() prints on its File
  // line.
  const std::string path = dir.file("in.mp4");
  write_file(path, bytes);
  return run_boxlister(dir, {"boxlister", path});
}

// The three opening lines of a listing.
std::string opening(const TempDir& dir, std::size_t size) {
  return "[boxlister] File: " + dir.file("in.mp4") + "\n[boxlister] Size: " + std::to_string(size) +
         " bytes\n\n";
}

void expect_listing(std::string_view bytes, const std::string& listing) {
  // Each call gets its own temporary folder, so golden cases never see each other's files.
  TempDir dir;
  const ProgramRun run = list_bytes(dir, bytes);
  EXPECT_EQ(run.out, opening(dir, bytes.size()) + listing);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// ---- golden listings ------------------------------------------------------------------

struct Golden {
  const char* name;
  Bytes file;
  std::string listing;  // what follows the three opening lines
};

// googletest then names a failing parameter by its name instead of printing its bytes.
std::ostream& operator<<(std::ostream& os, const Golden& g) {
  return os << g.name;
}

class GoldenListing : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenListing, MatchesExactly) {
  expect_listing(GetParam().file, GetParam().listing);
}

// The leaf previews, case by case. Text is cut at 80 bytes and marked with "..." (t080, t081). A
// newline is shown as \n, while \r, \t and an inner NUL pass through and trailing NULs are dropped
// (tlf0). Control bytes, 0x7f, invalid UTF-8 and a character split at the cut switch to hex (hex1,
// del7, bad8, cut8). Type bytes that cannot be printed are shown as "?".
const Bytes kLeaves = box("t080", Bytes(80, 'a')) + box("t081", Bytes(81, 'b')) +
                      box("tlf0", "one\ntwo\r\tx\0y\0\0"s) + box("utf8", "caf\xC3\xA9") +
                      box("empt", "") +
                      box("hex1",
                          "\x01\x02"
                          "AB") +
                      box("del7", "a\x7f") + box("cut8", Bytes(79, 'c') + "\xC3\xA9") +
                      box("bad8", "\xC0\xAF") + box(a9("xyz"), "v") +
                      box("\x01"
                          "abc",
                          "w");

// An item shows its first data atom that has a payload. Empty data atoms and other boxes are
// skipped (trkn), and a data atom reaching past its item gives "(no data)" (aART). The desc item
// reaches past ilst: this ends the item list with no malformed line, so @cmt is never listed.
const Bytes kItems =
    box(a9("nam"), data_atom(1, "Title")) + box("cpil", data_atom(21, "")) +
    box("trkn", data_atom(21, "") + box("free", "zz") + data_atom(0, "\0\0\0\x03\0\x0c\0\0"s)) +
    box("aART", raw_box(100, "data", u32(1) + u32(0) + "x")) +
    raw_box(200, "desc", data_atom(1, "lost")) + box(a9("cmt"), data_atom(1, "never"));

// A later name replaces an earlier one, with its trailing NULs dropped. An item without data
// prints an empty data=, and an invalid byte in a name becomes U+FFFD.
const Bytes kFreeform =
    box("----", versioned("mean", "com.apple.iTunes") + versioned("name", "first") +
                    versioned("name", "iTunNORM\0\0"s) + data_atom(1, "norm")) +
    box("----", versioned("mean", "com.apple.iTunes") + versioned("name", "NoData")) +
    box("----", versioned("mean", "") + versioned("name", "bad\xFF"));

Bytes blob(std::size_t n) {
  // Byte i holds i, so the hex dump of WM/Blob reads 00 01 02 and so on, and its cut after 32
  // bytes is easy to see.
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b += static_cast<char>(i);
  return b;
}

// The Xtra cases. A value of type 19 must be 8 bytes to be shown as a number. Only the first of
// several values is printed, and UTF-16 text loses its trailing NUL pair. Lone surrogates become
// U+FFFD, a surrogate pair becomes one character, and an odd last byte is dropped. Dates stay hex,
// and other types show at most 32 bytes. An entry whose name, value header or value length does
// not fit prints only its count. The final 5-byte entry is malformed, and the offset in that line
// counts from the start of the Xtra payload.
const Bytes kXtraEntries =
    xtra_entry("WM/Empty", 0, "") + xtra_entry("WM/Short", 1, xtra_value(19, "\1\0\0\0"s)) +
    xtra_entry("WM/SharedUserRating", 1, xtra_value(19, "\1\0\0\0\0\0\0\0"s)) +
    xtra_entry("WM/Text", 2,
               xtra_value(8, utf16le(u"AB") + "\0\0"s) + xtra_value(8, utf16le(u"second"))) +
    xtra_entry(
        "WM/Odd", 1,
        xtra_value(8, utf16le(u"A") + "\x00\xD8"s + utf16le(u"B") + "\x3D\xD8\x00\xDE"s + "Z")) +
    xtra_entry("WM/Date", 1, xtra_value(21, "\x00\x80\x3e\xd5\xde\xb1\x9d\x01"s)) +
    xtra_entry("WM/NoDate", 1, xtra_value(21, "")) +
    xtra_entry("WM/Blob", 1, xtra_value(72, blob(40))) + xtra_entry("W\xFF", 1, u32(5) + u16(8)) +
    xtra_entry("WM/Long", 1, u32(50) + u16(8) + "ab") + xtra_entry("WM/Few", 1, "") + u32(5) +
    u32(0);

// meta skips four bytes of version and flags. junk claims 100 bytes, past the end of meta: it
// becomes "[malformed @ 56, size=100]" (36 + 8 + 4 + 8) and ends only the meta level, so the free
// box after meta is still listed.
const Bytes kMalformedMeta =
    box("meta", u32(0) + box("free", "") + raw_box(100, "junk", "")) + box("free", "after");

// The first cases pin the scan's edges. A box under 8 bytes ends the top-level scan. Size 0 runs
// to the end of the file. Size 1 takes a 64-bit size, and a zero, a cut-off header or an end past
// 2^64 each give one malformed line. A child reaching past moov is still listed and walked, and a
// box reaching past the file is malformed. The last argument names each instance after
// Golden::name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Boxlister, GoldenListing,
    ::testing::Values(
        Golden{"FileWithoutMoov", kFtyp + box("mdat", "abcd") + box("free", ""), ""},
        Golden{"TopLevelBoxSmallerThanHeaderEndsScan",
               kFtyp + raw_box(4, "free", "") + box("moov", ""), ""},
        Golden{"MoovSizeZeroRunsToEndOfFile", kFtyp + raw_box(0, "moov", box("mvhd", "abcd")),
               "moov (size=20, @ 20)\n  mvhd (size=12, @ 28)\n"},
        Golden{
            "OnlyTheFirstMoovIsListed",
            kFtyp + box("moov", box("free", "")) + box("moov", box("mvhd", "")) + box("udta", ""),
            "moov (size=16, @ 20)\n  free (size=8, @ 28)\n"},
        Golden{"MoovChildWithZero64BitSizeEndsListing",
               kFtyp + box("moov", u32(1) + "trak" + u64(0) + box("mvhd", "")),
               "moov (size=32, @ 20)\n  [malformed @ 28, size=0]\n"},
        Golden{"MoovChildPastMoovEndIsListedAndWalked",
               kFtyp + box("moov", raw_box(16, "udta", "")) + box("free", "abcdefgh"),
               "moov (size=16, @ 20)\n  udta (size=16, @ 28)\n    [malformed @ 36, size=16]\n"},
        Golden{"MoovLargerThanFile", kFtyp + raw_box(1000, "moov", box("mvhd", "")),
               "[malformed @ 20, size=1000]\n"},
        Golden{"UdtaLargerThanFile",
               kFtyp + raw_box(0, "moov", raw_box(500, "udta", box("free", ""))),
               "moov (size=24, @ 20)\n  [malformed @ 28, size=500]\n"},
        Golden{"SixtyFourBitSizeCutOffByEndOfFile",
               kFtyp + raw_box(0, "moov", box("udta", u32(1) + "abcd")),
               "moov (size=24, @ 20)\n  udta (size=16, @ 28)\n    [malformed @ 36, size=1]\n"},
        Golden{"BoxEndBeyond64BitRange",
               kFtyp + box("moov", box("udta", u32(1) + "free" + u64(~std::uint64_t{0}))),
               "moov (size=32, @ 20)\n  udta (size=24, @ 28)\n"
               "    [malformed @ 36, size=18446744073709551615]\n"},
        Golden{"MalformedBoxEndsItsLevelOnly", in_udta(kMalformedMeta),
               udta_lines(kMalformedMeta) + "    meta (size=28 (skip 4 byte vfh))\n"
                                            "      free (size=8) \"\"\n"
                                            "      [malformed @ 56, size=100]\n"
                                            "    free (size=13) \"after\"\n"},
        Golden{"LeafPreviews", in_udta(kLeaves),
               udta_lines(kLeaves) + "    t080 (size=88) \"" + Bytes(80, 'a') + "\"\n" +
                   "    t081 (size=89) \"" + Bytes(80, 'b') + "\"...\n" +
                   "    tlf0 (size=22) \"one\\ntwo\r\tx\0y\"\n"s +
                   "    utf8 (size=13) \"caf\xC3\xA9\"\n"
                   "    empt (size=8) \"\"\n"
                   "    hex1 (size=12) hex: 01 02 41 42\n"
                   "    del7 (size=10) hex: 61 7f\n"
                   "    cut8 (size=89) hex: " +
                   [] {
                     // Seventy-nine "63 " for the 'c' bytes. Byte 80 is the first of the two-byte
                     // character, which is where the preview stops and "..." follows.
                     std::string h;
                     for (int i = 0; i < 79; ++i) h += "63 ";
                     return h;
                   }() +
                   "c3...\n"
                   "    bad8 (size=10) hex: c0 af\n"
                   "    @xyz (size=9) \"v\"\n"
                   "    ?abc (size=9) \"w\"\n"},
        Golden{"IlstItemsShowTheirFirstDataAtomThatCounts",
               in_udta(box("ilst", kItems) + box("free", "")),
               udta_lines(box("ilst", kItems) + box("free", "")) +
                   "    ilst (size=" + std::to_string(8 + kItems.size()) +
                   ")\n"
                   "      @nam (size=29) type=1 \"Title\"\n"
                   "      cpil (size=24) (no data)\n"
                   "      trkn (size=58) type=0 hex: 00 00 00 03 00 0c 00 00\n"
                   "      aART (size=25) (no data)\n"
                   "    free (size=8) \"\"\n"},
        Golden{"FreeformItems", in_udta(box("ilst", kFreeform)),
               udta_lines(box("ilst", kFreeform)) +
                   "    ilst (size=" + std::to_string(8 + kFreeform.size()) +
                   ")\n"
                   "      ---- (size=95) mean=\"com.apple.iTunes\" name=\"iTunNORM\" "
                   "data=\"norm\"\n"
                   "      ---- (size=54) mean=\"com.apple.iTunes\" name=\"NoData\" data=\n"
                   "      ---- (size=36) mean=\"\" name=\"bad\xEF\xBF\xBD\" data=\n"},
        Golden{"XtraEntries", in_udta(box("Xtra", kXtraEntries)),
               udta_lines(box("Xtra", kXtraEntries)) +
                   "    Xtra (size=" + std::to_string(8 + kXtraEntries.size()) +
                   ")\n"
                   "      \"WM/Empty\" count=0 \n"
                   "      \"WM/Short\" count=1 int64u? wrong len 4\n"
                   "      \"WM/SharedUserRating\" count=1 int64u 1\n"
                   "      \"WM/Text\" count=2 Unicode \"AB\"\n"
                   "      \"WM/Odd\" count=1 Unicode \"A\xEF\xBF\xBD"
                   "B\xF0\x9F\x98\x80\"\n"
                   "      \"WM/Date\" count=1 date hex=00803ed5deb19d01\n"
                   "      \"WM/NoDate\" count=1 date hex=\n"
                   "      \"WM/Blob\" count=1 type=72 "
                   "hex=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
                   "      \"W\xEF\xBF\xBD\" count=1 \n"
                   "      \"WM/Long\" count=1 \n"
                   "      \"WM/Few\" count=1 \n"
                   "      [malformed Xtra entry @ 369, size=5]\n"},
        Golden{"XtraMalformedNameAndOversizedEntry",
               in_udta(box("Xtra", u32(12) + u32(1) + "abcd") + box("Xtra", u32(100) + u32(0))),
               udta_lines(box("Xtra", u32(12) + u32(1) + "abcd") + box("Xtra", u32(100) + u32(0))) +
                   "    Xtra (size=20)\n"
                   "      [malformed Xtra tag @ 0]\n"
                   "    Xtra (size=16)\n"
                   "      [malformed Xtra entry @ 0, size=100]\n"}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

// ---- deep nesting ---------------------------------------------------------------------

// udta boxes nested `levels` deep around one empty free box, written header by header.
Bytes nested_udtas(std::size_t levels) {
  Bytes b;
  for (std::size_t j = 0; j < levels; ++j) {
    // Each header's size covers itself and everything inside it. With two levels: 24, then 16,
    // then the 8-byte free box, 32 bytes in all (8 × levels + 8).
    b += u32(static_cast<std::uint32_t>(8 * (levels - j) + 8)) + "udta";
  }
  return b + box("free", "");
}

TEST(Boxlister, VeryDeepNestingStopsAtTheDepthBound) {
  // Far more levels than the depth bound, so the listing has to stop at the bound rather than walk
  // them all.
  constexpr std::size_t kLevels = 200000;
  const Bytes udtas = nested_udtas(kLevels);
  std::string listing = "moov (size=" + std::to_string(8 + udtas.size()) + ", @ 20)\n";
  listing += "  udta (size=" + std::to_string(udtas.size()) + ", @ 28)\n";
  auto level_size = [&](std::size_t j) { return std::to_string(8 * (kLevels - j) + 8); };
  // Depths 2 to 63 get one line each, indented two spaces per depth and without offsets. The udta
  // at depth 64, offset 28 + 8 × 63 = 532, becomes a malformed line carrying its declared size,
  // and nothing inside it is listed.
  for (std::size_t depth = 2; depth < 64; ++depth) {
    listing += std::string(2 * depth, ' ') + "udta (size=" + level_size(depth - 1) + ")\n";
  }
  listing += std::string(128, ' ') + "[malformed @ " + std::to_string(28 + 8 * 63) +
             ", size=" + level_size(63) + "]\n";
  expect_listing(kFtyp + box("moov", udtas), listing);
}

// ---- realistic files ------------------------------------------------------------------

// A udta as a tag writer leaves it: meta (hdlr "mdir", ilst with text, number, cover-art and
// freeform items) and a Microsoft Xtra box.
Bytes tag_udta() {
  // After the 11 header bytes, byte i is i × 7 taken modulo 256: byte 11 is 0x4d and byte 12 is
  // 0x54, as the covr line shows. The hex preview stops after 80 of the 120 bytes.
  Bytes cover = "\xFF\xD8\xFF\xE0"s + u16(16) + "JFIF"s + Bytes(1, '\0');
  while (cover.size() < 120) cover += static_cast<char>(cover.size() * 7);
  const Bytes ilst = box(
      "ilst",
      box(a9("nam"), data_atom(1, "Korvel sample")) + box(a9("ART"), data_atom(1, "The Testers")) +
          box(a9("day"), data_atom(1, "2024")) +
          box("trkn", data_atom(0, "\0\0\0\x03\0\x0c\0\0"s)) + box("covr", data_atom(13, cover)) +
          box("----", versioned("mean", "com.apple.iTunes") + versioned("name", "iTunEXTC") +
                          data_atom(1, "mpaa|PG-13|300|")));
  const Bytes meta = box(
      "meta", u32(0) +
                  box("hdlr", u32(0) + u32(0) + "mdir" + "appl" + Bytes(8, '\0') + Bytes(1, '\0')) +
                  ilst);
  const Bytes xtra =
      box("Xtra", xtra_entry("WM/Category", 1, xtra_value(8, utf16le(u"Documentary") + "\0\0"s)) +
                      xtra_entry("WM/SharedUserRating", 1, xtra_value(19, "\x32\0\0\0\0\0\0\0"s)));
  return box("udta", meta + xtra);
}

// The listing of tag_udta() at `offset` in moov.
std::string tag_udta_listing(std::uint64_t offset) {
  // Only the udta line carries an offset, so the same text fits wherever tag_udta() is placed in
  // moov.
  return "  udta (size=530, @ " + std::to_string(offset) +
         ")\n"
         "    meta (size=416 (skip 4 byte vfh))\n"
         "      hdlr (size=33) \"\0\0\0\0\0\0\0\0mdirappl\"\n"s +
         "      ilst (size=371)\n"
         "        @nam (size=37) type=1 \"Korvel sample\"\n"
         "        @ART (size=35) type=1 \"The Testers\"\n"
         "        @day (size=28) type=1 \"2024\"\n"
         "        trkn (size=32) type=0 hex: 00 00 00 03 00 0c 00 00\n"
         "        covr (size=144) type=13 hex: "
         "ff d8 ff e0 00 10 4a 46 49 46 00 4d 54 5b 62 69 70 77 7e 85 8c 93 9a a1 a8 "
         "af b6 bd c4 cb d2 d9 e0 e7 ee f5 fc 03 0a 11 "
         "18 1f 26 2d 34 3b 42 49 50 57 5e 65 6c 73 7a 81 88 8f 96 9d a4 ab b2 b9 c0 "
         "c7 ce d5 dc e3 ea f1 f8 ff 06 0d 14 1b 22 29...\n"
         "        ---- (size=87) mean=\"com.apple.iTunes\" name=\"iTunEXTC\" "
         "data=\"mpaa|PG-13|300|\"\n"
         "    Xtra (size=106)\n"
         "      \"WM/Category\" count=1 Unicode \"Documentary\"\n"
         "      \"WM/SharedUserRating\" count=1 int64u 50\n";
}

TEST(Boxlister, TaggedMovieBuiltFromBytes) {
  const Bytes mvhd =
      box("mvhd", u32(0) + u32(0) + u32(0) + u32(1000) + u32(1000) + u32(0x00010000) + u16(0x0100) +
                      Bytes(10, '\0') + u32(0x00010000) + Bytes(12, '\0') + u32(0x00010000) +
                      Bytes(12, '\0') + u32(0x40000000) + Bytes(24, '\0') + u32(2));
  const Bytes trak =
      box("trak", box("tkhd", u32(3) + Bytes(80, '\0')) +
                      box("mdia", box("mdhd", u32(0) + Bytes(20, '\0')) +
                                      box("hdlr", u32(0) + u32(0) + "vide" + Bytes(12, '\0') +
                                                      "VideoHandler" + Bytes(1, '\0'))));
  // ftyp takes 28 bytes, free 8 and mdat 1008, so moov starts at 1044. mvhd (108 bytes) is at
  // 1052, trak (185) at 1160 and udta at 1345, which makes moov 8 + 108 + 185 + 530 = 831 bytes.
  const Bytes file = box("ftyp", "isom"s + u32(0x200) + "isomiso2mp41") + box("free", "") +
                     box("mdat", Bytes(1000, '\x5a')) + box("moov", mvhd + trak + tag_udta());
  // trak's children tkhd and mdia are not in the expected listing; of moov's children, only udta
  // is shown with its contents.
  expect_listing(file,
                 "moov (size=831, @ 1044)\n"
                 "  mvhd (size=108, @ 1052)\n"
                 "  trak (size=185, @ 1160)\n" +
                     tag_udta_listing(1345));
}

struct TopBox {
  std::string type;
  std::size_t offset;
  std::size_t size;
};

// The boxes of [start, end) of a file whose boxes all have 32-bit sizes.
std::vector<TopBox> boxes_in(const Bytes& file, std::size_t start, std::size_t end) {
  std::vector<TopBox> boxes;
  // Sizes are read big-endian from the first four header bytes.
  for (std::size_t pos = start; pos + 8 <= end;) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < 4; ++i)
      size = (size << 8) | static_cast<unsigned char>(file[pos + i]);
    // A size under 8 (including 0, and 1 for a 64-bit size) or one running past end stops the
    // walk. Boxes of those kinds cannot be handled here.
    if (size < 8 || size > end - pos) break;
    boxes.push_back({file.substr(pos + 4, 4), pos, size});
    pos += size;
  }
  return boxes;
}

TEST(Boxlister, ClipMadeByFfmpegWithSplicedTags) {
  const std::string ffmpeg = KORVEL_FFMPEG;
  if (::access(ffmpeg.c_str(), X_OK) != 0) GTEST_SKIP() << "no FFmpeg at " << ffmpeg;
  TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  // A one-second 64 × 64 test pattern at ten frames a second, encoded with the mpeg4 codec,
  // overwriting any older clip.
  const ProgramRun made =
      run_program(ffmpeg.c_str(), dir,
                  {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                   "testsrc=duration=1:size=64x64:rate=10", "-c:v", "mpeg4", "-y", clip});
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes original = read_file(clip);

  // Give moov our udta in place of FFmpeg's; moov comes after mdat, so no offset moves.
  const auto top = boxes_in(original, 0, original.size());
  const auto moov =
      std::find_if(top.begin(), top.end(), [](const TopBox& b) { return b.type == "moov"; });
  ASSERT_NE(moov, top.end());
  Bytes children;
  std::string lines;
  const std::size_t moov_offset = moov->offset;
  for (const TopBox& child : boxes_in(original, moov->offset + 8, moov->offset + moov->size)) {
    if (child.type == "udta") continue;
    // Offsets come from the rebuilt moov, not child.offset, because dropping FFmpeg's udta moves
    // every child after it.
    lines += "  " + child.type + " (size=" + std::to_string(child.size) + ", @ " +
             std::to_string(moov_offset + 8 + children.size()) + ")\n";
    children += original.substr(child.offset, child.size);
  }
  const std::size_t udta_offset = moov_offset + 8 + children.size();
  children += tag_udta();
  // Everything after the old moov is copied unchanged; only moov's size and contents differ.
  const Bytes file = original.substr(0, moov_offset) + box("moov", children) +
                     original.substr(moov->offset + moov->size);
  expect_listing(file, "moov (size=" + std::to_string(8 + children.size()) + ", @ " +
                           std::to_string(moov_offset) + ")\n" + lines +
                           tag_udta_listing(udta_offset));
}

// ---- command line and read errors -----------------------------------------------------

TEST(Boxlister, WithoutPathPrintsUsageToStandardError) {
  TempDir dir;
  // The usage line repeats argv[0] exactly, bare name or full path, prints nothing on standard
  // output and exits with 1.
  for (const std::string program : {"boxlister", "/opt/tools/boxlister"}) {
    const ProgramRun run = run_boxlister(dir, {program});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Usage: " + program + " <input.mp4>\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Boxlister, FurtherArgumentsAreIgnored) {
  TempDir dir;
  const Bytes file = kFtyp + box("moov", box("mvhd", ""));
  write_file(dir.file("in.mp4"), file);
  // Arguments after the path, "--help" included, change neither output nor status.
  const ProgramRun run = run_boxlister(dir, {"boxlister", dir.file("in.mp4"), "--help", "x"});
  EXPECT_EQ(run.out, opening(dir, file.size()) + "moov (size=16, @ 20)\n  mvhd (size=8, @ 28)\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Boxlister, UnreadableFileGivesReadError) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string error;
  };
  // dir.file("") names the temporary folder itself. The File line is printed before the read
  // fails, and the error carries the system's text and errno number.
  for (const Case& c : {Case{dir.file("missing.mp4"), "No such file or directory (os error 2)"},
                        Case{dir.file(""), "Is a directory (os error 21)"}}) {
    const ProgramRun run = run_boxlister(dir, {"boxlister", c.path});
    EXPECT_EQ(run.out, "[boxlister] File: " + c.path + "\n");
    EXPECT_EQ(run.err, "[boxlister] ERROR: read: " + c.error + "\n");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Boxlister, EmptyFile) {
  expect_listing("", "");
}

// ---- what is not a regular file, and large files ---------------------------------------

// A Unix socket bound at path, open for as long as the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, which the zeroed address supplies; a path too
    // long leaves the socket unbound, and the test asserts bound().
    if (fd_ < 0 || path.size() >= sizeof(address.sun_path)) return;
    path.copy(address.sun_path, path.size());
    // Binding creates the socket file at path, which the test then passes to boxlister as its
    // input.
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// Runs boxlister on path within 64 MiB of address space and with a watchdog that only ends a
// run that would never end (a read that blocks or goes on for ever). Sanitizer builds reserve
// more address space than any such limit and run without it.
ProgramRun run_boxlister_bounded(const TempDir& dir, const std::string& path) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "unlimited";
#else
  // ulimit -v counts KiB, so 64 × 1024 is 64 MiB.
  const std::string limit = std::to_string(64 * 1024);  // KiB
#endif
  // sh -c gives the first argument after the script to $0, so $0 is the limit, $1 the executable
  // and $2 the path. exec makes timeout replace the shell, and timeout ends the program after 120
  // seconds.
  return run_program("/bin/sh", dir,
                     {"sh", "-c", "ulimit -v \"$0\" && exec timeout 120 \"$1\" \"$2\"", limit,
                      BOXLISTER_PATH, path});
}

// Nothing but a regular file is read: a pipe without a writer, endless devices and a socket are
// refused at once with the read-error line.
TEST(Boxlister, WhatIsNotARegularFileIsRefused) {
  TempDir dir;
  // A pipe with no writer: a plain open for reading would wait for one, and the watchdog ends the
  // run if the program ever does.
  ASSERT_EQ(::mkfifo(dir.file("pipe.mp4").c_str(), 0600), 0);
  const BoundSocket socket(dir.file("socket.mp4"));
  ASSERT_TRUE(socket.bound());
  struct Case {
    std::string path;
    std::string error;
  };
  // Opening a Unix socket file fails with ENXIO, so that case fails at open; the pipe and the two
  // devices are refused with EINVAL.
  for (const Case& c : {Case{dir.file("pipe.mp4"), "Invalid argument (os error 22)"},
                        Case{"/dev/zero", "Invalid argument (os error 22)"},
                        Case{"/dev/urandom", "Invalid argument (os error 22)"},
                        Case{dir.file("socket.mp4"), "No such device or address (os error 6)"}}) {
    // On failure this names the path of the case being checked.
    SCOPED_TRACE(c.path);
    const ProgramRun run = run_boxlister_bounded(dir, c.path);
    EXPECT_EQ(run.out, "[boxlister] File: " + c.path + "\n");
    EXPECT_EQ(run.err, "[boxlister] ERROR: read: " + c.error + "\n");
    EXPECT_EQ(run.status, 1);
  }
}

// Only the boxes listed are read: a 5 GiB file (sparse, its mdat a hole) whose moov comes last
// is listed within an address space far smaller than the file.
TEST(Boxlister, LargeFileIsListedWithinLittleMemory) {
  TempDir dir;
  constexpr std::uint64_t kMdatSize = 5ull << 30;
  // The mdat header uses the 64-bit form (size field 1, then eight bytes). Its 5 GiB include that
  // header, so moov follows at 20 + 5 GiB.
  const Bytes head = kFtyp + u32(1) + "mdat" + u64(kMdatSize);
  const Bytes moov = box("moov", box("mvhd", "") + tag_udta());
  const std::uint64_t moov_offset = kFtyp.size() + kMdatSize;
  const std::string path = dir.file("in.mp4");
  {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Writing moov far past the end leaves a hole, so the file is 5 GiB long but takes almost no
    // disk space.
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, moov.data(), moov.size(), static_cast<off_t>(moov_offset)),
              static_cast<ssize_t>(moov.size()));
    ::close(fd);
  }
  const ProgramRun run = run_boxlister_bounded(dir, path);
  // The Size line counts the hole. moov is 8 + 8 + 530 = 546 bytes, with mvhd at moov_offset + 8
  // and udta at moov_offset + 16.
  EXPECT_EQ(run.out,
            opening(dir, moov_offset + moov.size()) + "moov (size=" + std::to_string(moov.size()) +
                ", @ " + std::to_string(moov_offset) + ")\n  mvhd (size=8, @ " +
                std::to_string(moov_offset + 8) + ")\n" + tag_udta_listing(moov_offset + 16));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
