#include "boxlister/listing.hpp"

#include <algorithm>
#include <array>

#include "boxlister/tag_items.hpp"
#include "boxlister/text.hpp"

namespace korvel::boxlister {

namespace {

// The walk descends once per container. Real tag trees are a few levels deep; a container
// that would open a level beyond this gives the malformed-box line instead, which keeps both
// the stack and the indented output of a hostile file bounded.
constexpr std::size_t kMaxDepth = 64;

constexpr std::array<std::string_view, 9> kContainers = {"moov", "udta", "meta", "ilst", "trak",
                                                         "mdia", "minf", "stbl", "edts"};

bool is_container(std::string_view type) {
  return std::find(kContainers.begin(), kContainers.end(), type) != kContainers.end();
}

std::string indent(std::size_t depth) {
  return std::string(2 * depth, ' ');
}

void malformed_line(std::string& out, std::size_t depth, std::uint64_t pos, std::uint64_t size) {
  out += indent(depth) + "[malformed @ " + std::to_string(pos) + ", size=" + std::to_string(size) +
         "]\n";
}

std::string size_text(std::string_view type, std::uint64_t size) {
  std::string text = "size=" + std::to_string(size);
  if (type == "meta") text += " (skip 4 byte vfh)";
  return text;
}

std::string located(std::string_view type, std::uint64_t size, std::uint64_t pos) {
  return std::string(type) + " (size=" + std::to_string(size) + ", @ " + std::to_string(pos) +
         ")\n";
}

// The children of `moov`, one line each; `udta` is opened. A child reaching past `moov`'s end
// is still listed, and then no further header fits. A child that claims more than the file
// holds gives the malformed-box line, like one smaller than its header.
void list_moov(const Region& file, std::uint64_t pos, const BoxHeader& moov, std::string& out) {
  out += located("moov", moov.size, pos);
  const std::uint64_t end = pos + moov.size;
  std::uint64_t child = pos + moov.header_len;
  while (fits(child, 8, end)) {
    const BoxHeader h = read_box_header(file, child);
    if (h.size < h.header_len || !fits(child, h.size, file.size())) {
      malformed_line(out, 1, child, h.size);
      return;
    }
    const std::string type = fourcc_text(file, child);
    out += indent(1) + located(type, h.size, child);
    if (type == "udta") walk_boxes(file, child + h.header_len, child + h.size, 2, out);
    child += h.size;
  }
}

}  // namespace

Output usage(std::string_view program) {
  return {.out = "", .err = "Usage: " + std::string(program) + " <input.mp4>\n", .status = 1};
}

std::string file_line(std::string_view path) {
  return "[boxlister] File: " + std::string(path) + "\n";
}

Output read_failed(std::string_view description) {
  return {
      .out = "", .err = "[boxlister] ERROR: read: " + std::string(description) + "\n", .status = 1};
}

Output list_file(const ByteSource& source) {
  const Region file(source);
  Output result;
  std::string& out = result.out;
  out = "[boxlister] Size: " + std::to_string(file.size()) + " bytes\n\n";
  // Only the first top-level moov is listed; nothing after it is looked at. A moov that claims
  // more than the file holds gives the malformed-box line instead of its listing.
  std::uint64_t pos = 0;
  while (fits(pos, 8, file.size())) {
    const BoxHeader h = read_box_header(file, pos);
    if (h.size < h.header_len) break;
    const bool in_file = fits(pos, h.size, file.size());
    if (fourcc_text(file, pos) == "moov") {
      if (in_file) {
        list_moov(file, pos, h, out);
      } else {
        malformed_line(out, 0, pos, h.size);
      }
      break;
    }
    if (!in_file) break;
    pos += h.size;
  }
  return result;
}

void walk_boxes(const Region& file, std::uint64_t start, std::uint64_t end, std::size_t depth,
                std::string& out) {
  std::uint64_t pos = start;
  while (fits(pos, 8, end)) {
    const BoxHeader h = read_box_header(file, pos);
    // Ranges handed to a walk lie within the file, so this also keeps every read inside it.
    if (h.size < h.header_len || !fits(pos, h.size, end)) {
      malformed_line(out, depth, pos, h.size);
      return;
    }
    const std::string type = fourcc_text(file, pos);
    const std::uint64_t payload = pos + h.header_len;
    const std::uint64_t box_end = pos + h.size;
    const std::string head = indent(depth) + type + " (" + size_text(type, h.size) + ")";
    if (type == "ilst") {
      out += head + "\n";
      list_ilst_items(file, payload, box_end, depth + 1, out);
    } else if (type == "Xtra") {
      out += head + "\n";
      list_xtra_entries(file.sub(payload, box_end - payload), depth + 1, out);
    } else if (is_container(type)) {
      if (depth >= kMaxDepth) {
        malformed_line(out, depth, pos, h.size);
        return;
      }
      out += head + "\n";
      // meta carries a 4-byte version and flags before its children.
      walk_boxes(file, type == "meta" ? payload + 4 : payload, box_end, depth + 1, out);
    } else {
      out += head + " " + preview_payload(file.sub(payload, box_end - payload)) + "\n";
    }
    pos = box_end;
  }
}

}  // namespace korvel::boxlister
