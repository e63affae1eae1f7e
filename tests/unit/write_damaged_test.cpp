// Damaged real clips through the whole write command, remux included: whatever the damage, the
// write never changes a media byte. Each file is written with its media intact, or refused, or
// its edit goes to the sidecar record.

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pipeline/be.hpp"
#include "pipeline/tag_reader.hpp"
#include "platform/file.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"
#include "support/write_call.hpp"

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;
using test::Bytes;
using test::TempDir;

// A box inside the file's bytes: where it starts, how long its size field says it is, and
// where its children begin.
struct Found {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t children = 0;
};

// The nth box of the given type among the boxes of [begin, end), 32-bit sizes.
std::optional<Found> child(const Bytes& b, std::size_t begin, std::size_t end,
                           std::string_view type, int nth = 0) {
  for (std::size_t at = begin; at + 8 <= end;) {
    const std::size_t size = be::u32(reinterpret_cast<const std::uint8_t*>(b.data() + at));
    if (size < 8 || size > end - at) return std::nullopt;
    if (b.compare(at + 4, 4, type) == 0 && nth-- == 0) {
      // meta is a full box: its children follow the version word.
      return Found{at, size, at + (type == "meta" ? 12 : 8)};
    }
    at += size;
  }
  return std::nullopt;
}

struct Step {
  std::string_view type;
  int nth = 0;
};

std::optional<Found> locate(const Bytes& b, const std::vector<Step>& path) {
  std::optional<Found> at = Found{0, b.size(), 0};
  for (const Step& step : path) {
    at = child(b, at->children, at->offset + at->size, step.type, step.nth);
    if (!at) return std::nullopt;
  }
  return at;
}

const std::vector<Step> kMoov = {{"moov"}};
const std::vector<Step> kFirstTrak = {{"moov"}, {"trak"}};
const std::vector<Step> kSecondTrak = {{"moov"}, {"trak", 1}};
const std::vector<Step> kStco = {{"moov"}, {"trak"}, {"mdia"}, {"minf"}, {"stbl"}, {"stco"}};
const std::vector<Step> kIlst = {{"moov"}, {"udta"}, {"meta"}, {"ilst"}};
const std::vector<Step> kFirstItem = {{"moov"}, {"udta"}, {"meta"}, {"ilst"}, {"\xA9nam"}};

struct Damage {
  std::string name;
  std::vector<Step> box;
  int byte = -1;  // which byte of the size field is flipped; -1 cuts the box in half
  std::uint8_t mask = 0;
};

// The clip with the damage done; nothing when the box is not where the damage wants it.
std::optional<Bytes> damaged(const Bytes& clip, const Damage& d) {
  auto box = locate(clip, d.box);
  if (!box) return std::nullopt;
  Bytes out = clip;
  if (d.byte < 0) {
    // The second half of the box is gone; whatever followed it moves up.
    out.erase(box->offset + box->size / 2, box->size - box->size / 2);
  } else {
    out[box->offset + static_cast<std::size_t>(d.byte)] ^= static_cast<char>(d.mask);
  }
  return out;
}

std::string describe(const std::vector<test::StreamInfo>& streams) {
  std::string out;
  for (const auto& s : streams) {
    out += fmt::format("{}:{}:{}/{} ", s.codec_type, s.codec_name, s.frames, s.decoded_frames);
  }
  return out;
}

TEST(WriteDamaged, Explore) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  TempDir dir;
  std::vector<Damage> damages = {{"moov cut in half", kMoov}};
  for (auto [what, path] : {std::pair{"moov", kMoov},
                            {"first trak", kFirstTrak},
                            {"second trak", kSecondTrak},
                            {"stco", kStco},
                            {"ilst", kIlst},
                            {"title item", kFirstItem}}) {
    for (auto [byte, mask] : {std::pair{3, 0x01}, {3, 0x04}, {3, 0x08}, {3, 0x10}, {3, 0x40},
                              {3, 0x80}, {2, 0x01}, {2, 0x80}, {1, 0x01}, {0, 0x80}}) {
      damages.push_back({fmt::format("{} {}^{:x}", what, byte, mask), path, byte,
                         static_cast<std::uint8_t>(mask)});
    }
  }
  for (bool moov_first : {false, true}) {
    const std::string seed = dir.file(moov_first ? "seed-first.mp4" : "seed-last.mp4");
    ASSERT_TRUE(test::make_clip(seed, {.seconds = 1,
                                       .faststart = moov_first,
                                       .tags = {{"title", "Cũ"}, {"artist", "Ai đó"}}}));
    const Bytes clip = test::read_file(seed);
    auto mdat = locate(clip, {{"mdat"}});
    ASSERT_TRUE(mdat);
    const Bytes media = clip.substr(mdat->children, mdat->size - 8);
    auto clean = test::ffprobe_streams(seed);
    ASSERT_TRUE(clean) << clean.error();
    int n = 0;
    for (const Damage& d : damages) {
      auto bytes = damaged(clip, d);
      ASSERT_TRUE(bytes) << d.name;
      const std::string path = dir.file(fmt::format("c{}-{}.mp4", moov_first, n++));
      test::write_file(path, *bytes);
      auto before = test::ffprobe_streams(path);
      auto tags_before = read_current_tags(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
      test::WriteCall call;
      call.roots.add(dir.path());
      Json r = call.write_one(test::title_edit(path));
      const Bytes after = test::read_file(path);
      test::write_file("/tmp/x/" + std::string(moov_first ? "first-" : "last-") + d.name + ".in", *bytes);
      test::write_file("/tmp/x/" + std::string(moov_first ? "first-" : "last-") + d.name + ".out", after);
      auto probe = test::ffprobe_streams(path);
      auto tags = read_current_tags(std::span(reinterpret_cast<const std::uint8_t*>(after.data()), after.size()));
      const bool same_probe = before && probe && describe(*before) == describe(*probe);
      const bool clean_probe = probe && describe(*probe) == describe(*clean);
      const bool written = r["status"] == "Ok" || r["fallback_level"] == "L1";
      bool bad = written ? (after.find(media) == std::string::npos || !(clean_probe || (same_probe && !r["normalized"].get<bool>()))) : after != *bytes;
      fmt::print("{}{} | {:22} artist={} raw={}", bad ? "BAD " : "", tags.contributing_artists.value_or("<none>"), d.name, tags_before.contributing_artists.value_or("<none>"), after.find("Ai đó") != std::string::npos);
      fmt::print("{} | {:22} | {} {} norm={} same={} media@{} err={}\n   before: {}\n   after:  {}\n",
                 moov_first ? "first" : "last ", d.name, r["status"].dump(),
                 r["fallback_level"].dump(), r["normalized"].dump(), after == *bytes,
                 after.find(media) == std::string::npos ? std::string("-")
                                                        : std::to_string(after.find(media)),
                 r["error"].dump(), before ? describe(*before) : before.error().substr(0, 150),
                 probe ? describe(*probe) : probe.error().substr(0, 150));
    }
  }
}

}  // namespace
}  // namespace korvel
