// boxlister: prints the movie box of one MP4-family file and its tag boxes.

#include <cstdio>
#include <string>
#include <string_view>

#include "boxlister/listing.hpp"
#include "boxlister/read_whole_file.hpp"

namespace {

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int emit(const korvel::boxlister::Output& output) {
  write(stdout, output.out);
  write(stderr, output.err);
  return output.status;
}

}  // namespace

int main(int argc, char** argv) {
  namespace bl = korvel::boxlister;
  if (argc < 2) return emit(bl::usage(argc > 0 && argv[0] != nullptr ? argv[0] : ""));
  const std::string path = argv[1];
  write(stdout, bl::file_line(path));
  auto bytes = bl::read_whole_file(path);
  if (!bytes) return emit(bl::read_failed(bl::system_error_text(bytes.error())));
  return emit(bl::list_file(*bytes));
}
