/*
 * Builds MP4 box bytes for test fixtures as plain strings, with every integer big-endian except
 * the UTF-16 text and the 64-bit integer inside Xtra entries, which are little-endian. Each
 * builder returns a complete byte string, so fixtures nest by passing one call's result as
 * another's payload or child list. box derives its size field from the payload, while raw_box and
 * xtra_entry let a test write sizes or counts that disagree with the bytes. The file also writes
 * and reads fixture files and makes a private temp folder that its destructor removes.
 */
#include "support/boxes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvel::test {

// Big-endian: u16(0x1234) gives the bytes 12 34, and each cast to char keeps only the low byte of
// its shift.
Bytes u16(std::uint16_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
Bytes u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// High word first, so the 64-bit value stays big-endian as a whole.
Bytes u64(std::uint64_t v) {
  return u32(static_cast<std::uint32_t>(v >> 32)) + u32(static_cast<std::uint32_t>(v));
}

// The size counts the 8-byte header, so a 4-byte payload gives a size field of 12.
Bytes box(std::string_view type, std::string_view payload) {
  return u32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) +
         std::string(payload);
}
Bytes box(std::string_view type, std::initializer_list<Bytes> children) {
  Bytes payload;
  for (const auto& c : children) payload += c;
  return box(type, payload);
}
// Size field 1 means the real size follows the type as 64 bits; that size counts the 16-byte
// header, so an empty payload gives 16.
Bytes box64(std::string_view type, std::string_view payload) {
  return u32(1) + std::string(type) + u64(16 + payload.size()) + std::string(payload);
}
Bytes raw_box(std::uint32_t size_field, std::string_view type, std::string_view payload) {
  return u32(size_field) + std::string(type) + std::string(payload);
}
Bytes full_box(std::string_view type, std::uint32_t version_flags, std::string_view payload) {
  return box(type, u32(version_flags) + std::string(payload));
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out += p;
  return out;
}

// The payload follows the type indicator and a zero 4-byte word, so the data box is 16 bytes plus
// the payload.
Bytes data_atom(std::uint32_t type_indicator, std::string_view payload) {
  return box("data", u32(type_indicator) + u32(0) + std::string(payload));
}
Bytes ilst_item(std::string_view code, std::uint32_t type_indicator, std::string_view payload) {
  return box(code, data_atom(type_indicator, payload));
}
// The hdlr body is a zero version word, a zero word, the four-byte handler type, three zero words
// and one zero byte for an empty name.
Bytes hdlr(std::string_view handler_type) {
  return box("hdlr", u32(0) + u32(0) + std::string(handler_type) + u32(0) + u32(0) + u32(0) +
                         std::string(1, '\0'));
}
// meta carries a zero version word before hdlr and ilst.
Bytes mdir_meta(std::initializer_list<Bytes> items) {
  Bytes ilst_payload;
  for (const auto& i : items) ilst_payload += i;
  return box("meta", u32(0) + hdlr("mdir") + box("ilst", ilst_payload));
}
// Each UTF-16 unit goes out low byte first, so u"A" gives 41 00.
Bytes utf16le(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
// The text gets a two-byte zero terminator and is wrapped with a size of data plus 6 and type 8;
// the entry is a name length, the name, a value count of 1 and that value, all prefixed by a size
// that includes its own 4 bytes. For u"ab" the data is 6 bytes and the value size is 12.
Bytes xtra_text_entry(std::string_view name, std::u16string_view text) {
  Bytes data = utf16le(text) + Bytes(2, '\0');
  Bytes value = u32(static_cast<std::uint32_t>(data.size() + 6)) + u16(8) + data;
  Bytes body = u32(static_cast<std::uint32_t>(name.size())) + std::string(name) + u32(1) + value;
  return u32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}
// The integer goes out as eight little-endian bytes of type 19, so the value size is always 8 + 6
// = 14.
Bytes xtra_int_entry(std::string_view name, std::uint64_t v) {
  Bytes data;
  for (int s = 0; s < 64; s += 8) data.push_back(static_cast<char>(v >> s));
  Bytes value = u32(14) + u16(19) + data;
  Bytes body = u32(static_cast<std::uint32_t>(name.size())) + std::string(name) + u32(1) + value;
  return u32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}
Bytes xtra_value(std::uint16_t value_type, std::string_view data) {
  return u32(static_cast<std::uint32_t>(data.size() + 6)) + u16(value_type) + std::string(data);
}
// values is copied as given, so value_count may disagree with it, while the entry size covers only
// the bytes present.
Bytes xtra_entry(std::string_view name, std::uint32_t value_count, std::string_view values) {
  Bytes body = u32(static_cast<std::uint32_t>(name.size())) + std::string(name) + u32(value_count) +
               std::string(values);
  return u32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}
// Prefixes the byte 0xA9, so a9("nam") is a four-byte item code.
Bytes a9(std::string_view three) {
  return std::string(1, static_cast<char>(0xA9)) + std::string(three);
}

// moov holds a zeroed version-0 mvhd with 96 payload bytes before udta, and an mdat of 16 filler
// bytes sits between ftyp and moov.
Bytes mp4_with_udta(std::initializer_list<Bytes> udta_children) {
  Bytes udta_payload;
  for (const auto& c : udta_children) udta_payload += c;
  return box("ftyp", "isom" + u32(0x200) + "isomiso2mp41") + box("mdat", Bytes(16, 'x')) +
         box("moov", {full_box("mvhd", 0, Bytes(96, '\0')), box("udta", udta_payload)});
}

std::vector<std::uint8_t> to_vector(std::string_view bytes) {
  return {bytes.begin(), bytes.end()};
}
// Views the string's storage, so the span is valid only while that string lives unchanged.
std::span<const std::uint8_t> span_of(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Truncates any earlier content; a failed open or write shows up as an exception after the write.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}
// A file that cannot be opened gives an empty string rather than an exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so each TempDir gets a
// folder of its own.
TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}
// Errors go to ec and are ignored, so destruction never throws; a failing walk ends the permission
// pass, but remove_all is still tried.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; give write access back before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // add keeps the existing bits and only grants the owner read, write and execute, which removal
    // needs to list and delete inside a folder.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace korvel::test
