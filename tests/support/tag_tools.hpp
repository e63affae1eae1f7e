#pragma once
// The independent tag tools that write tests compare with (Debian's AtomicParsley, exiftool and
// mutagen, installed by scripts/setup), FFmpeg's view of the media packets, and byte-level
// changes of clips that no tool makes (chunk offsets as co64, moov moved before the media).
//
//   KORVEL_REQUIRE_TAG_TOOLS();
//   ASSERT_TRUE(test::run_tool(test::kAtomicParsley, {path, "--title", "x", "--overWrite"}));
//   auto tags = test::mutagen_tags(path);

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvel::test {

inline constexpr std::string_view kAtomicParsley = "/usr/bin/AtomicParsley";
inline constexpr std::string_view kExiftool = "/usr/bin/exiftool";
// Debian's interpreter, which has python3-mutagen (another python3 may come first on PATH).
inline constexpr std::string_view kPython = "/usr/bin/python3";

// Why the tools cannot be used here, or nothing when they (and the media tools) are present.
std::optional<std::string> tag_tools_missing();

#define KORVEL_REQUIRE_TAG_TOOLS()                                    \
  do {                                                                \
    if (auto korvel_missing_ = ::korvel::test::tag_tools_missing()) { \
      GTEST_SKIP() << *korvel_missing_;                               \
    }                                                                 \
  } while (false)

// Runs a program; fails with its exit status and output unless it exits with 0. Answers its
// standard output.
std::expected<std::string, std::string> run_tool(std::string_view program,
                                                 const std::vector<std::string>& args);

// mutagen's MP4 tags as JSON: {"tags": {key: [values]}, "chapters": [[start, title]...]}, binary
// values (covers, freeform data) as hexadecimal text.
std::expected<nlohmann::json, std::string> mutagen_tags(const std::string& path);
// Writes tags with mutagen: `script` is Python run with `f`, the opened MP4 file, and the names
// MP4Cover and MP4FreeForm in scope; the file is saved after it.
std::expected<void, std::string> mutagen_write(const std::string& path, const std::string& script);

// exiftool's tags of every group (-a -G1 -b, binary values included), as one JSON object.
std::expected<nlohmann::json, std::string> exiftool_tags(const std::string& path);

// One line per media packet of every stream: stream, timestamps, size, flags and a hash of its
// data (what a stream hash of "-map 0 -c copy" tells, from ffprobe).
std::expected<std::string, std::string> stream_hashes(const std::string& path);

// The whole bytes of every top-level box of an MP4 byte string but moov, in file order.
std::vector<std::string> top_level_boxes_but_moov(std::string_view bytes);

// A 2x2 PNG picture, for covers.
std::string tiny_png();

// Byte-level changes of a clip whose moov ends the file and whose boxes have 32-bit sizes:
// the chunk offsets stored as co64 instead of stco; moov moved to just after ftyp, the chunk
// offsets following the media; the given boxes added at the end of moov/udta (created when
// missing).
std::expected<void, std::string> chunk_offsets_as_co64(std::string& bytes);
std::expected<void, std::string> move_moov_first(std::string& bytes);
std::expected<void, std::string> add_to_udta(std::string& bytes, std::string_view children);

}  // namespace korvel::test
