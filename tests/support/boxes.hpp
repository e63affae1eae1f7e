#pragma once
// Builders for MP4 boxes in tests: a fixture is written as nested calls, e.g.
//   file({box("ftyp", "isom..."), box("moov", {box("udta", {...})})})

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::test {

using Bytes = std::string;

Bytes u16(std::uint16_t v);
Bytes u32(std::uint32_t v);
Bytes u64(std::uint64_t v);

// A box with a 32-bit size field computed from the payload.
Bytes box(std::string_view type, std::string_view payload);
Bytes box(std::string_view type, std::initializer_list<Bytes> children);
// A box whose size field is 1, with the 64-bit size after the type.
Bytes box64(std::string_view type, std::string_view payload);
// A box with an explicit 32-bit size field (which may lie).
Bytes raw_box(std::uint32_t size_field, std::string_view type, std::string_view payload);
// A box with a 4-byte version-and-flags word before the payload.
Bytes full_box(std::string_view type, std::uint32_t version_flags, std::string_view payload);

Bytes concat(std::initializer_list<Bytes> parts);

// Tag boxes.
Bytes data_atom(std::uint32_t type_indicator, std::string_view payload);
Bytes ilst_item(std::string_view code, std::uint32_t type_indicator, std::string_view payload);
Bytes hdlr(std::string_view handler_type);
// meta (version word) holding hdlr "mdir" and an ilst of the given items.
Bytes mdir_meta(std::initializer_list<Bytes> items);
Bytes xtra_text_entry(std::string_view name, std::u16string_view text);
Bytes xtra_int_entry(std::string_view name, std::uint64_t value);
Bytes utf16le(std::u16string_view text);
// An Xtra value (size = data + 6, type, data) and an entry holding the given values back to back
// (value_count need not match them).
Bytes xtra_value(std::uint16_t value_type, std::string_view data);
Bytes xtra_entry(std::string_view name, std::uint32_t value_count, std::string_view values);

// The 0xA9 item codes: code("nam") is the four bytes A9 6E 61 6D.
Bytes a9(std::string_view three);

// ftyp + moov{udta{children}} with an mdat before moov.
Bytes mp4_with_udta(std::initializer_list<Bytes> udta_children);

std::vector<std::uint8_t> to_vector(std::string_view bytes);
// The bytes as the parsers take them, without a copy.
std::span<const std::uint8_t> span_of(std::string_view bytes);
void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

// A fresh, empty folder under the system's temp folder, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace korvel::test
