/*
 * Makes MP4-family fixtures by running the bundled ffmpeg, then reads them back with ffprobe. For
 * untagged clips it strips moov/udta in memory: it parses boxes with boxes_in(), shrinks moov, and
 * moves every stco/co64 chunk offset down when moov precedes mdat, since mdat then starts earlier.
 * child_box_types() reuses the same box walker to list the boxes along a path. Errors come back as
 * text in std::expected, never as exceptions from ffmpeg or ffprobe.
 */
#include "support/media.hpp"
#include "platform/os_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "error.hpp"
#include "pipeline/be.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "support/boxes.hpp"

namespace korvel::test {

namespace {

// One parsed box: offset is where its header starts, header is 8 or 16 bytes, and size counts the
// header too.
struct BoxSpan {
  std::string type;
  std::size_t offset = 0;  // of the header
  std::size_t header = 8;
  std::size_t size = 0;  // header included
};

const std::uint8_t* bytes_at(std::string_view bytes, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset;
}

// The boxes in [begin, end), as FFmpeg writes them: 32-bit sizes, 1 for a 64-bit size, 0 for
// "to the end". Stops at the first header that does not fit.
std::vector<BoxSpan> boxes_in(std::string_view bytes, std::size_t begin, std::size_t end) {
  std::vector<BoxSpan> out;
  std::size_t pos = begin;
  // Eight bytes are needed for the 32-bit size and the type. A box with size 0 at pos 100 with end
  // 500 becomes 400 bytes long.
  while (pos + 8 <= end) {
    BoxSpan box{std::string(bytes.substr(pos + 4, 4)), pos, 8, be::u32(bytes_at(bytes, pos))};
    if (box.size == 1) {
      if (pos + 16 > end) break;
      box.header = 16;
      box.size = static_cast<std::size_t>(be::u64(bytes_at(bytes, pos + 8)));
    } else if (box.size == 0) {
      box.size = end - pos;
    }
    // A size below the header, or one that overruns end, stops the walk, so no read goes outside
    // [begin, end) and pos always advances.
    if (box.size < box.header || box.size > end - pos) break;
    out.push_back(box);
    pos += box.size;
  }
  return out;
}

std::optional<BoxSpan> find_child(const std::vector<BoxSpan>& boxes, std::string_view type) {
  for (const BoxSpan& box : boxes) {
    if (box.type == type) return box;
  }
  return std::nullopt;
}

// Children begin right after this box's header and end with it.
std::vector<BoxSpan> children_of(std::string_view bytes, const BoxSpan& box) {
  return boxes_in(bytes, box.offset + box.header, box.offset + box.size);
}

// Moves every chunk offset (stco, co64) of every track of the moov at `moov` by -delta.
void shift_chunk_offsets(std::string& bytes, const BoxSpan& moov, std::size_t delta) {
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (const BoxSpan& trak : children_of(bytes, moov)) {
    // Only trak children are followed, down trak/mdia/minf/stbl by the first box of each type. A
    // track missing any level is left alone.
    if (trak.type != "trak") continue;
    std::optional<BoxSpan> stbl;
    if (auto mdia = find_child(children_of(bytes, trak), "mdia")) {
      if (auto minf = find_child(children_of(bytes, *mdia), "minf")) {
        stbl = find_child(children_of(bytes, *minf), "stbl");
      }
    }
    if (!stbl) continue;
    for (const BoxSpan& table : children_of(bytes, *stbl)) {
      // version and flags, entry count, then the entries
      std::size_t first = table.offset + table.header + 8;
      // This guard keeps the 4-byte count read just before first inside the table.
      if (first > table.offset + table.size) continue;
      std::uint32_t count = be::u32(data + first - 4);
      std::size_t width = table.type == "co64" ? 8 : table.type == "stco" ? 4 : 0;
      // Besides skipping other stbl tables, this caps count by the room left. For example, a
      // 28-byte stco has 12 bytes of entries, so at most 3.
      if (width == 0 || count > (table.offset + table.size - first) / width) continue;
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t* entry = data + first + i * width;
        if (width == 4) {
          // With delta 120, an offset of 2000 becomes 1880; the subtraction is done on the 32-bit
          // value.
          be::set_u32(entry, static_cast<std::uint32_t>(be::u32(entry) - delta));
        } else {
          be::set_u64(entry, be::u64(entry) - delta);
        }
      }
    }
  }
}

// Removes moov/udta. When moov comes before mdat the media data moves up by the udta's size,
// so the chunk offsets move with it.
std::expected<void, std::string> remove_udta(std::string& bytes) {
  auto top = boxes_in(bytes, 0, bytes.size());
  auto moov = find_child(top, "moov");
  auto mdat = find_child(top, "mdat");
  if (!moov) return std::unexpected("the file FFmpeg wrote has no moov");
  auto udta = find_child(children_of(bytes, *moov), "udta");
  if (!udta) return {};
  // Only moov's 32-bit size field is rewritten below, so a 16-byte moov header is refused.
  if (moov->header != 8) return std::unexpected("a 64-bit moov is not handled");

  // The offsets are shifted before the erase, while every span still points at the original bytes.
  // When mdat comes first its data does not move, so nothing changes.
  if (mdat && moov->offset < mdat->offset) shift_chunk_offsets(bytes, *moov, udta->size);
  auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
  // udta is a direct child of moov, so only moov's size shrinks. For example, 800 minus a 60-byte
  // udta gives 740. The erase lies after moov's header, so this offset stays valid.
  be::set_u32(data + moov->offset, static_cast<std::uint32_t>(moov->size - udta->size));
  bytes.erase(udta->offset, udta->size);
  return {};
}

std::string output_text(const platform::ProcessOutput& out) {
  // ffmpeg's and ffprobe's messages are taken from stderr, or from stdout when stderr is empty,
  // with trailing line breaks cut.
  std::string text = out.stderr_bytes.empty() ? out.stdout_bytes : out.stderr_bytes;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::expected<void, std::string> run_ffmpeg(const std::vector<std::string>& args) {
  auto run = platform::run_process(ffmpeg_path(), args);
  if (!run) return std::unexpected("ffmpeg could not be started: " + run.error().text());
  if (run->exit_status != 0) {
    return std::unexpected(
        fmt::format("ffmpeg exited with {}: {}", run->exit_status, output_text(*run)));
  }
  return {};
}

// ffprobe reports counts as strings. A missing key, a non-string, or text that stoll cannot read
// gives -1.
std::int64_t json_count(const nlohmann::json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_string()) return -1;
  try {
    return std::stoll(it->get<std::string>());
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

std::string ffmpeg_path() {
  // Adjacent literals join at compile time, so KORVEL_BIN_DIR must be a string literal.
  return KORVEL_BIN_DIR "/binaries/ffmpeg";
}
std::string ffprobe_path() {
  return KORVEL_BIN_DIR "/binaries/ffprobe";
}

std::optional<std::string> media_tools_missing() {
  for (const std::string& tool : {ffmpeg_path(), ffprobe_path()}) {
    auto facts = platform::file_facts(tool);
    // Only presence as a regular file is checked, not whether it can be executed.
    if (!facts || !facts->is_regular) {
      return tool + " is missing: run scripts/build-ffmpeg to build the LGPL FFmpeg";
    }
  }
  return std::nullopt;
}

std::expected<void, std::string> make_clip(const std::string& path, const ClipOptions& options) {
  if (!options.video && !options.audio) return std::unexpected("a clip needs video or audio");
  if (auto missing = media_tools_missing()) return std::unexpected(*missing);

  // -y overwrites an existing file at path. -nostdin keeps ffmpeg from reading the test's standard
  // input.
  std::vector<std::string> args{"-y", "-hide_banner", "-nostdin", "-loglevel", "error"};
  std::string seconds = fmt::format("{}", options.seconds);
  // Inputs come before codec options, so with both tracks video is input 0 and audio input 1.
  if (options.video) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=" + seconds});
  }
  if (options.audio) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds});
  }
  if (options.video) {
    args.insert(args.end(), {"-c:v", "mpeg4", "-pix_fmt", "yuv420p", "-flags:v", "+bitexact"});
  }
  if (options.audio) {
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "64k", "-flags:a", "+bitexact"});
  }
  // No tags of FFmpeg's own (encoder name, creation time), so only the asked ones are written.
  args.insert(args.end(), {"-map_metadata", "-1", "-fflags", "+bitexact", "-threads", "1"});
  for (const auto& [key, value] : options.tags) {
    args.insert(args.end(), {"-metadata", key + "=" + value});
  }
  if (options.faststart) args.insert(args.end(), {"-movflags", "+faststart"});
  args.push_back(path);

  if (auto made = run_ffmpeg(args); !made) return made;
  // With tags, udta holds them, so the file is left as the muxer wrote it.
  if (!options.tags.empty() || options.keep_muxer_udta) return {};

  // The whole file is read, rewritten without moov/udta, and written back in place.
  std::string bytes = read_file(path);
  if (auto removed = remove_udta(bytes); !removed) return removed;
  write_file(path, bytes);
  return {};
}

std::expected<void, std::string> make_audiobook(const std::string& path, double seconds) {
  // Audio only, with the default faststart, so moov comes before mdat. No tags are given, so udta
  // is removed.
  return make_clip(path, ClipOptions{.seconds = seconds, .video = false});
}

std::expected<std::vector<StreamInfo>, std::string> ffprobe_streams(const std::string& path) {
  if (auto missing = media_tools_missing()) return std::unexpected(*missing);
  // -count_frames makes ffprobe decode every frame to fill nb_read_frames, so a damaged stream
  // shows up in that count or on stderr.
  auto run = platform::run_process(
      ffprobe_path(), {"-v", "error", "-count_frames", "-show_entries",
                       "stream=index,codec_type,codec_name,nb_frames,nb_read_frames,duration",
                       "-of", "json", path});
  if (!run) return std::unexpected("ffprobe could not be started: " + run.error().text());
  // With -v error ffprobe prints only errors, so any stderr text fails the probe even when it
  // exits with 0.
  if (run->exit_status != 0 || !run->stderr_bytes.empty()) {
    return std::unexpected(
        fmt::format("ffprobe exited with {}: {}", run->exit_status, output_text(*run)));
  }
  // Parsing without exceptions gives a discarded value on bad text, which the is_object check
  // below rejects.
  nlohmann::json doc = nlohmann::json::parse(run->stdout_bytes, nullptr, false);
  if (!doc.is_object() || !doc.contains("streams") || !doc["streams"].is_array()) {
    return std::unexpected("ffprobe gave no stream list: " + run->stdout_bytes);
  }
  std::vector<StreamInfo> streams;
  for (const nlohmann::json& stream : doc["streams"]) {
    StreamInfo info;
    info.index = stream.value("index", 0);
    info.codec_type = stream.value("codec_type", "");
    info.codec_name = stream.value("codec_name", "");
    info.frames = json_count(stream, "nb_frames");
    info.decoded_frames = json_count(stream, "nb_read_frames");
    if (auto it = stream.find("duration"); it != stream.end() && it->is_string()) {
      // strtod gives 0 for text it cannot read, which matches "unknown".
      info.duration = std::strtod(it->get<std::string>().c_str(), nullptr);
    }
    streams.push_back(std::move(info));
  }
  return streams;
}

std::vector<std::string> child_box_types(std::string_view bytes,
                                         const std::vector<std::string>& parents) {
  std::vector<BoxSpan> level = boxes_in(bytes, 0, bytes.size());
  for (const std::string& parent : parents) {
    // At each level the first box of the parent's type is taken; later boxes of that type are not
    // searched.
    auto box = find_child(level, parent);
    if (!box) return {};
    // meta carries a 4-byte version and flags before its children.
    std::size_t skip = parent == "meta" ? 4 : 0;
    // A box too short to hold the meta prefix ends the path with an empty list.
    if (box->header + skip > box->size) return {};
    level = boxes_in(bytes, box->offset + box->header + skip, box->offset + box->size);
  }
  std::vector<std::string> types;
  for (const BoxSpan& box : level) types.push_back(box.type);
  return types;
}

}  // namespace korvel::test
