#pragma once
// boxlister's listing as a function of the file's bytes alone: a source of them in, the texts
// for standard output and standard error and the exit status out. main() opens the file and
// prints.

#include <string>
#include <string_view>

#include "boxlister/box_reader.hpp"

namespace korvel::boxlister {

struct Output {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = 0;
};

// No path was given: the usage line for the program as invoked.
Output usage(std::string_view program);

// The first line, written before the file is read.
std::string file_line(std::string_view path);

// The file could not be read; `description` is the system's text for the failure.
Output read_failed(std::string_view description);

// The listing of a file: its size, then the first top-level `moov` with its children and the
// tag boxes of its `udta`. Only the headers and payloads listed are read.
Output list_file(const ByteSource& file);

// Lists the boxes of [start, end) of the file at `depth` levels of indent, opening containers,
// `ilst` and `Xtra` boxes.
void walk_boxes(const Region& file, std::uint64_t start, std::uint64_t end, std::size_t depth,
                std::string& out);

}  // namespace korvel::boxlister
