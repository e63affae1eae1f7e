#pragma once
// Reading a file's tags into the 25 standard fields: locate moov and its udta, read the items of
// the tag meta and the entries of the last Xtra, and fill the fields by the field table.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "pipeline/box_utils.hpp"
#include "pipeline/buffered_reader.hpp"
#include "pipeline/fields.hpp"
#include "platform/file.hpp"

namespace korvel {

// The largest file whose tags are read or written: 4 GiB, that size included. A larger one is
// refused (FileError::too_large).
inline constexpr std::uint64_t kMaxTagFileSize = std::uint64_t{4} << 30;

// The tags in the bytes of a whole file. Never fails: whatever cannot be read is absent.
StandardFields read_current_tags(ByteSpan file);

// The tags in the payload of a udta box.
StandardFields read_udta_tags(ByteSpan udta_payload);

// A file's udta read with positioned reads: where moov and udta are, and udta's payload.
struct FileUdta {
  MoovUdta boxes;
  std::vector<std::uint8_t> payload;
};

// The udta of the file of file_size bytes, reading only box headers on the way to it. Fails with
// an error of kind Io when a read fails (the file shorter than file_size, a payload memory
// cannot hold included), or of kind Other with find_moov_udta's text when the file has no
// usable udta.
FileResult<FileUdta> read_file_udta(const platform::File& file, std::uint64_t file_size);
// The same through a read-ahead source, over its length.
FileResult<FileUdta> read_file_udta(const ReadAheadFile& file);

// What read_current_tags gives on the file's bytes, reading only box headers on the way to udta
// and then the udta itself. Fails only when a read fails (or the file is shorter than
// file_size).
FileResult<StandardFields> read_tags_from_file(const platform::File& file, std::uint64_t file_size);
// The same through a read-ahead source, over its length.
FileResult<StandardFields> read_tags_from_file(const ReadAheadFile& file);

// The tags of a "WM/Category" text: cut at every ";", each piece trimmed of white space, the
// empty pieces dropped.
std::vector<std::string> split_tags(std::string_view text);

}  // namespace korvel
