// Damaged real clips through the whole write command, remux included: whatever the damage, the
// write never changes a media byte or drops a stream. Each clip is written with its media
// intact, or left as it was with its edit in the sidecar record.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "pipeline/be.hpp"
#include "pipeline/tag_reader.hpp"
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

// What ffprobe says of a file: its streams with their frame counts, or that it does not play.
std::string probe(const std::string& path) {
  auto streams = test::ffprobe_streams(path);
  if (!streams) return "does not play";
  std::string out;
  for (const auto& s : *streams) {
    out += fmt::format("{}:{} {}/{}; ", s.codec_type, s.codec_name, s.frames, s.decoded_frames);
  }
  return out;
}

std::vector<Damage> damages() {
  std::vector<Damage> out = {{"moov cut in half", kMoov}};
  for (auto [what, box] : {std::pair{"moov", kMoov},
                           {"first trak", kFirstTrak},
                           {"second trak", kSecondTrak},
                           {"stco", kStco},
                           {"ilst", kIlst},
                           {"title item", kFirstItem}}) {
    // Off by one, by 64, by 256 and far past the end: each lands somewhere else in the boxes.
    for (auto [byte, mask] : {std::pair{3, 0x01}, {3, 0x40}, {2, 0x01}, {0, 0x80}}) {
      out.push_back({fmt::format("{} size byte {} ^ {:#x}", what, byte, mask), box, byte,
                     static_cast<std::uint8_t>(mask)});
    }
  }
  return out;
}

// A title goes into each damaged clip through the write command. A clip is written with every
// stream and every media byte it had, or left exactly as it was with its edit in the sidecar.
TEST(WriteDamaged, EachClipIsWrittenWholeOrLeftAsItWas) {
  KORVEL_REQUIRE_MEDIA_TOOLS();
  for (bool moov_first : {false, true}) {
    SCOPED_TRACE(moov_first ? "moov first" : "moov last");
    TempDir dir;
    const std::string seed = dir.file("seed.mp4");
    ASSERT_TRUE(test::make_clip(
        seed,
        {.seconds = 1, .faststart = moov_first, .tags = {{"title", "Cũ"}, {"artist", "Ai đó"}}}));
    const Bytes clip = test::read_file(seed);
    const std::string clean = probe(seed);
    ASSERT_NE(clean, "does not play");
    auto mdat = locate(clip, {{"mdat"}});
    ASSERT_TRUE(mdat);
    const Bytes media = clip.substr(mdat->children, mdat->size - 8);

    const std::vector<Damage> cases = damages();
    std::vector<Bytes> inputs;
    std::vector<std::string> before;
    std::vector<MetadataEdit> edits;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      auto bytes = damaged(clip, cases[i]);
      ASSERT_TRUE(bytes) << cases[i].name;
      const std::string folder = dir.file(std::to_string(i));
      std::filesystem::create_directory(folder);
      test::write_file(folder + "/clip.mp4", *bytes);
      inputs.push_back(*bytes);
      before.push_back(probe(folder + "/clip.mp4"));
      edits.push_back(test::title_edit(folder + "/clip.mp4"));
    }
    test::WriteCall call;
    call.roots.add(dir.path());
    auto answer = call.write(edits);
    ASSERT_TRUE(answer.has_value()) << answer.error().message();

    int in_place = 0, remuxed = 0, sidecar = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].name);
      const Json& result = (*answer)[i];
      const std::string& path = edits[i].path;
      const Bytes after = test::read_file(path);
      std::vector<std::string> left;
      for (const auto& e : std::filesystem::directory_iterator(dir.file(std::to_string(i)))) {
        left.push_back(e.path().filename().string());
      }
      std::sort(left.begin(), left.end());

      if (result["status"] == "Ok" || result["fallback_level"] == "L1") {
        // A write at the retry says why the first attempt failed.
        EXPECT_EQ(result["error"].is_null(), result["status"] == "Ok") << result.dump();
        EXPECT_EQ(left, std::vector<std::string>{"clip.mp4"});
        EXPECT_EQ(read_current_tags(test::span_of(after)).title, "Tiêu đề mới");
        EXPECT_NE(after.find(media), std::string::npos) << "the media bytes changed";
        if (result["normalized"] == true) {
          // A relayout keeps the clip playing as it did (the damage, where it lay outside the
          // boxes it rewrites, included); a remux must keep every stream and frame of it.
          const std::string now = probe(path);
          EXPECT_TRUE(now == before[i] || now == clean) << now << " " << result.dump();
          ++remuxed;
        } else {
          // Only the tags changed: it plays as it did before the write.
          EXPECT_EQ(probe(path), before[i]);
          ++in_place;
        }
      } else {
        EXPECT_EQ(result["status"], "Fallback") << result.dump();
        EXPECT_EQ(result["fallback_level"], "L3");
        EXPECT_EQ(result["sidecar_path"], path + ".korvel.json");
        EXPECT_EQ(result["backup_path"], path + ".korvel.bak");
        EXPECT_TRUE(result["error"].is_string()) << "the sidecar holds the edit, but why?";
        EXPECT_TRUE(after == inputs[i]) << "a clip that was not written changed";
        EXPECT_EQ(left, (std::vector<std::string>{"clip.mp4", "clip.mp4.korvel.bak",
                                                  "clip.mp4.korvel.json"}));
        ++sidecar;
      }
    }
    // Each way out is taken by some damage: in place where moov ends the file, else relaid.
    EXPECT_GT(moov_first ? remuxed : in_place, 0);
    EXPECT_GT(sidecar, 0);
  }
}

}  // namespace
}  // namespace korvel
