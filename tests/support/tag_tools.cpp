/*
 * Runs the external tag tools (AtomicParsley, exiftool, mutagen through Python, ffprobe) as
 * processes and turns their standard output into text or JSON. It also edits MP4 byte strings
 * directly, and those edits share one path. last_moov checks that moov is the final top-level box,
 * and rebuild walks moov's containers recursively, handing each other box to a callback. The new
 * moov then replaces the tail of the string. chunk_table and table_box decode and re-encode the
 * stco/co64 chunk offset tables that the callbacks rewrite.
 */
#include "support/tag_tools.hpp"

#include <functional>

#include <fmt/format.h>

#include "pipeline/be.hpp"
#include "platform/file.hpp"
#include "platform/process.hpp"
#include "support/boxes.hpp"
#include "support/media.hpp"

namespace korvel::test {

namespace {

// Drops only trailing line ends, so a tool's output fits on the end of one error message.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Runs before every script. With -c, sys.argv[1] is the path passed after the script, which is
// opened as f.
const char* const kMutagenPrelude = R"PY(
import json, sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
f = MP4(sys.argv[1])
)PY";

// Prints one JSON line. Bytes become hex text and tuples become lists so that json.dumps accepts
// them. Chapter starts are rounded to milliseconds, and sort_keys keeps the output the same
// between runs.
const char* const kMutagenDump = R"PY(
def plain(v):
    if isinstance(v, (bytes, bytearray)):
        return bytes(v).hex()
    if isinstance(v, tuple):
        return list(v)
    return v
tags = {k: [plain(v) for v in vs] for k, vs in (f.tags or {}).items()}
chapters = [[round(c.start, 3), c.title] for c in (f.chapters or [])]
print(json.dumps({"tags": tags, "chapters": chapters}, sort_keys=True))
)PY";

// A box found by boxes_in: its type, the offset of its header within the scanned range, and its
// whole size including the header.
struct Span {
  std::string type;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Scans sibling boxes with 32-bit sizes only. A size below 8 (including 0 and the 64-bit marker 1)
// or one past the end stops the scan, so the list holds the boxes before the first one that cannot
// be stepped over.
std::vector<Span> boxes_in(std::string_view bytes) {
  std::vector<Span> out;
  std::size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    const std::size_t size = be::u32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos);
    // The subtraction cannot wrap, since the loop condition guarantees pos + 8 <= bytes.size().
    if (size < 8 || size > bytes.size() - pos) break;
    out.push_back({std::string(bytes.substr(pos + 4, 4)), pos, size});
    pos += size;
  }
  return out;
}

// Only these types are descended into by rebuild. Every other box, meta included, goes to the leaf
// callback whole.
bool is_container(std::string_view type) {
  return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" ||
         type == "udta";
}

// The boxes of `payload` rebuilt: containers from their rebuilt children, every other box as
// `leaf` gives it (its whole bytes in, its new whole bytes out).
Bytes rebuild(std::string_view payload,
              const std::function<Bytes(const Span&, std::string_view)>& leaf) {
  Bytes out;
  for (const Span& b : boxes_in(payload)) {
    const std::string_view whole = payload.substr(b.offset, b.size);
    if (is_container(b.type)) {
      // A container's payload starts 8 bytes in. box() writes a fresh header sized to the rebuilt
      // children, so a container's size follows any change in its leaves.
      out += box(b.type, rebuild(whole.substr(8), leaf));
    } else {
      out += leaf(b, whole);
    }
  }
  return out;
}

// Chunk offsets of one table, with width 4 for stco and 8 for co64.
struct Table {
  std::size_t width;
  std::vector<std::uint64_t> entries;
};

// Gives nothing for any other box type. The entry count sits after the 8-byte header and 4 bytes
// of version and flags, hence offset 12, and the entries start at 16.
std::optional<Table> chunk_table(const Span& b, std::string_view whole) {
  if (b.type != "stco" && b.type != "co64") return std::nullopt;
  const auto* p = reinterpret_cast<const std::uint8_t*>(whole.data());
  Table t{b.type == "co64" ? 8u : 4u, {}};
  for (std::uint32_t i = 0; i < be::u32(p + 12); ++i) {
    t.entries.push_back(t.width == 8 ? be::u64(p + 16 + i * 8) : be::u32(p + 16 + i * 4));
  }
  return t;
}

// Writes version 0, flags 0, the count and then each entry at the given width. With width 4, each
// entry is cast to 32 bits.
Bytes table_box(std::size_t width, const std::vector<std::uint64_t>& entries) {
  Bytes payload = u32(static_cast<std::uint32_t>(entries.size()));
  for (std::uint64_t e : entries)
    payload += width == 8 ? u64(e) : u32(static_cast<std::uint32_t>(e));
  return full_box(width == 8 ? "co64" : "stco", 0, payload);
}

// The moov that ends the file, after the check that it does.
std::expected<Span, std::string> last_moov(std::string_view bytes) {
  // Fails unless the last top-level box found is moov and ends exactly at the end of the bytes.
  // That lets the edits below replace everything from moov's offset onward.
  auto top = boxes_in(bytes);
  if (top.empty() || top.back().type != "moov" ||
      top.back().offset + top.back().size != bytes.size()) {
    return std::unexpected("moov does not end the file");
  }
  return top.back();
}

}  // namespace

// Checks the media tools first, then that each tool's path exists, then that the interpreter can
// import mutagen. The first failure is the reason returned.
std::optional<std::string> tag_tools_missing() {
  if (auto missing = media_tools_missing()) return missing;
  for (std::string_view tool : {kAtomicParsley, kExiftool, kPython}) {
    if (!platform::file_facts(std::string(tool))) {
      return std::string(tool) + " is missing: run scripts/setup";
    }
  }
  if (!run_tool(kPython, {"-c", "import mutagen"}))
    return "python3-mutagen is missing: run scripts/setup";
  return std::nullopt;
}

std::expected<std::string, std::string> run_tool(std::string_view program,
                                                 const std::vector<std::string>& args) {
  // A process that cannot start fails, and so does one that exits with a non-zero status. The
  // message joins stderr and stdout.
  auto run = platform::run_process(std::string(program), args);
  if (!run) return std::unexpected(fmt::format("{} could not start", program));
  if (run->exit_status != 0) {
    return std::unexpected(fmt::format("{} exited with {}: {}", program, run->exit_status,
                                       trimmed(run->stderr_bytes + run->stdout_bytes)));
  }
  return run->stdout_bytes;
}

std::expected<nlohmann::json, std::string> mutagen_tags(const std::string& path) {
  auto out = run_tool(kPython, {"-c", std::string(kMutagenPrelude) + kMutagenDump, path});
  if (!out) return std::unexpected(out.error());
  // The default parse throws on output that is not JSON.
  return nlohmann::json::parse(*out);
}

std::expected<void, std::string> mutagen_write(const std::string& path, const std::string& script) {
  auto out =
      run_tool(kPython, {"-c", std::string(kMutagenPrelude) + script + "\nf.save()\n", path});
  if (!out) return std::unexpected(out.error());
  return {};
}

std::expected<nlohmann::json, std::string> exiftool_tags(const std::string& path) {
  auto out = run_tool(kExiftool, {"-j", "-a", "-G1", "-b", path});
  if (!out) return std::unexpected(out.error());
  // Parsing without exceptions gives a discarded value on bad output, which fails the array check.
  // exiftool -j prints an array with one object per file.
  nlohmann::json doc = nlohmann::json::parse(*out, nullptr, false);
  if (!doc.is_array() || doc.size() != 1) return std::unexpected("exiftool gave no object");
  return doc[0];
}

std::expected<std::string, std::string> stream_hashes(const std::string& path) {
  // The shipped FFmpeg has no hash muxer; ffprobe hashes each packet's data just the same.
  auto out = run_tool(ffprobe_path(), {"-v", "error", "-show_entries",
                                       "packet=stream_index,pts,dts,duration,size,flags,data_hash",
                                       "-show_data_hash", "SHA256", "-of", "json", path});
  if (!out) return std::unexpected(out.error());
  nlohmann::json doc = nlohmann::json::parse(*out, nullptr, false);
  if (!doc.is_object() || !doc.contains("packets"))
    return std::unexpected("ffprobe gave no packets");
  std::string lines;
  for (const nlohmann::json& p : doc["packets"]) {
    // A missing field prints as -1 or ?, so each packet still yields exactly one line for
    // comparison.
    lines += fmt::format("{} {} {} {} {} {} {}\n", p.value("stream_index", -1),
                         p.value("pts", std::int64_t{-1}), p.value("dts", std::int64_t{-1}),
                         p.value("duration", std::int64_t{-1}), p.value("size", "?"),
                         p.value("flags", "?"), p.value("data_hash", "?"));
  }
  if (lines.empty()) return std::unexpected("ffprobe found no packets");
  return lines;
}

std::vector<std::string> top_level_boxes_but_moov(std::string_view bytes) {
  std::vector<std::string> out;
  for (const Span& b : boxes_in(bytes)) {
    // Each entry is the box's whole bytes, header included.
    if (b.type != "moov") out.emplace_back(bytes.substr(b.offset, b.size));
  }
  return out;
}

std::string tiny_png() {
  // 2x2 pixels, RGB, one red and one green row.
  static constexpr char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
      "\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9c\x63"
      "\xf8\xcf\xc0\x00\x44\x60\xe2\x3f\x03\x00\x1d\xf0\x03\xfd\xa0\x33\x09\x89\x00\x00\x00\x00"
      "\x49\x45\x4e\x44\xae\x42\x60\x82";
  // sizeof counts the literal's terminating null, hence the - 1. Passing a length keeps the
  // embedded zero bytes.
  return std::string(kPng, sizeof kPng - 1);
}

std::expected<void, std::string> chunk_offsets_as_co64(std::string& bytes) {
  // Every stco table becomes co64 with the same offsets, and co64 tables are re-encoded unchanged.
  // moov grows, but since it ends the file no media offset moves.
  auto moov = last_moov(bytes);
  if (!moov) return std::unexpected(moov.error());
  const Bytes new_moov =
      box("moov", rebuild(std::string_view(bytes).substr(moov->offset + 8, moov->size - 8),
                          [](const Span& b, std::string_view whole) {
                            if (auto t = chunk_table(b, whole)) return table_box(8, t->entries);
                            return Bytes(whole);
                          }));
  // moov was last, so everything before its offset is kept and the new moov replaces the tail.
  bytes = bytes.substr(0, moov->offset) + new_moov;
  return {};
}

std::expected<void, std::string> move_moov_first(std::string& bytes) {
  auto moov = last_moov(bytes);
  if (!moov) return std::unexpected(moov.error());
  auto top = boxes_in(bytes);
  // last_moov succeeded, so top is not empty. ftyp must come first, because moov is placed right
  // after it.
  if (top.front().type != "ftyp") return std::unexpected("no ftyp first");
  const std::size_t media_from = top.front().size;
  // Tables keep their width, so the new moov is as large as the old one. Every offset at or past
  // ftyp's end therefore moves forward by that size: with a 24-byte ftyp and a 1000-byte moov,
  // offset 32 becomes 1032.
  const std::uint64_t grow = moov->size;
  const Bytes new_moov =
      box("moov", rebuild(std::string_view(bytes).substr(moov->offset + 8, moov->size - 8),
                          [&](const Span& b, std::string_view whole) {
                            auto t = chunk_table(b, whole);
                            if (!t) return Bytes(whole);
                            for (std::uint64_t& e : t->entries) {
                              if (e >= media_from) e += grow;
                            }
                            return table_box(t->width, t->entries);
                          }));
  // The new order is ftyp, the new moov, then the bytes from ftyp's end up to where the old moov
  // began.
  bytes =
      bytes.substr(0, media_from) + new_moov + bytes.substr(media_from, moov->offset - media_from);
  return {};
}

// Appends children to the payload of the first udta directly under moov, or adds a new udta at
// moov's end when there is none. Later udta boxes are copied unchanged, and box() recomputes the
// sizes of the udta and of moov.
std::expected<void, std::string> add_to_udta(std::string& bytes, std::string_view children) {
  auto moov = last_moov(bytes);
  if (!moov) return std::unexpected(moov.error());
  const std::string_view payload = std::string_view(bytes).substr(moov->offset + 8, moov->size - 8);
  Bytes new_payload;
  bool added = false;
  for (const Span& b : boxes_in(payload)) {
    const std::string_view whole = payload.substr(b.offset, b.size);
    if (b.type == "udta" && !added) {
      new_payload += box("udta", Bytes(whole.substr(8)) + Bytes(children));
      added = true;
    } else {
      new_payload += whole;
    }
  }
  if (!added) new_payload += box("udta", children);
  bytes = bytes.substr(0, moov->offset) + box("moov", new_payload);
  return {};
}

}  // namespace korvel::test
