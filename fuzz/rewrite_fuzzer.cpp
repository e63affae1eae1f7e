// Rewrites the tags of arbitrary bytes, as a file in a folder of its own, with one fixed edit.
// Either the rewrite fails and the file is byte for byte what it was, or it succeeds and then:
// the edit verifies with no mismatch, every field the edit leaves alone reads back as before,
// and every byte outside the old and the new udta is unchanged but moov's size field.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pipeline/box_utils.hpp"
#include "pipeline/stage3_write.hpp"
#include "pipeline/tag_reader.hpp"
#include "pipeline/tag_table.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "rewrite_fuzzer: %s\n", what);
  std::abort();
}

std::string make_folder() {
  const std::filesystem::path base =
      std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string pattern = (base / "korvel-rewrite-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a folder");
  return pattern;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write the input file");
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

korvel::ByteSpan span_of(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

korvel::MetadataEdit fixed_edit(const std::string& path) {
  korvel::MetadataEdit edit;
  edit.path = path;
  edit.set.title = "Fuzz title";
  edit.set.subtitle = "Phụ đề \U0001F3AC";
  edit.set.tags = std::vector<std::string>{"one", "two"};
  edit.set.rating = 4;
  edit.set.beats_per_minute = 120;
  edit.clear = {"comments", "directors", "not a field"};
  return edit;
}

// The fields the edit neither sets nor clears read back as they were.
bool untouched_fields_kept(const korvel::StandardFields& before,
                           const korvel::StandardFields& after, const korvel::MetadataEdit& edit) {
  for (std::size_t i = 0; i < korvel::kFieldTable.size(); ++i) {
    const std::string_view name = korvel::kFieldNames[i];
    bool named = std::find(edit.clear.begin(), edit.clear.end(), name) != edit.clear.end();
    const bool same = std::visit(
        [&](auto member) {
          named = named || (edit.set.*member).has_value();
          return before.*member == after.*member;
        },
        korvel::kFieldTable[i].member);
    if (!named && !same) return false;
  }
  return true;
}

bool only_udta_and_moov_size_changed(std::string_view before, std::string_view after) {
  auto old_boxes = korvel::find_moov_udta(span_of(before));
  auto new_boxes = korvel::find_moov_udta(span_of(after));
  if (!old_boxes || !new_boxes) return false;
  if (old_boxes->moov.offset != new_boxes->moov.offset ||
      old_boxes->udta.offset != new_boxes->udta.offset) {
    return false;
  }
  // The size field: the 32-bit one, or the 64-bit one after the type.
  const std::uint64_t size_at =
      old_boxes->moov.offset + (old_boxes->moov.header_size == 16 ? 8 : 0);
  const std::uint64_t size_length = old_boxes->moov.header_size == 16 ? 8 : 4;
  for (std::uint64_t i = 0; i < old_boxes->udta.offset; ++i) {
    if (i >= size_at && i < size_at + size_length) continue;
    if (before[i] != after[i]) return false;
  }
  return before.substr(old_boxes->udta.offset + old_boxes->udta.size) ==
         after.substr(new_boxes->udta.offset + new_boxes->udta.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = make_folder();
  const std::string path = folder + "/clip.mp4";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  write_bytes(path, input);

  const korvel::MetadataEdit edit = fixed_edit(path);
  const auto report = korvel::rewrite_tags(edit);
  const std::string output = read_bytes(path);

  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "clip.mp4") fail("a temporary file was left behind");
  }
  if (!report) {
    if (output != input) fail("a failed rewrite changed the file");
    return 0;
  }
  if (report->item_count > 8 || report->entry_count > 17) fail("counts out of range");
  const auto verified = korvel::verify_written(edit);
  if (!verified) fail("the rewritten file cannot be verified");
  if (!verified->mismatches.empty()) {
    for (const auto& m : verified->mismatches)
      std::fprintf(stderr, "mismatch: %s\n", m.field.c_str());
    fail("the rewritten file does not hold the edit");
  }
  if (!untouched_fields_kept(korvel::read_current_tags(span_of(input)),
                             korvel::read_current_tags(span_of(output)), edit)) {
    fail("a field the edit leaves alone changed");
  }
  if (!only_udta_and_moov_size_changed(input, output)) fail("bytes outside udta changed");
  return 0;
}
