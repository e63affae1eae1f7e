// boxlister: prints the movie box of one MP4-family file and its tag boxes.

#include <cstdio>
#include <string>
#include <string_view>

#include "boxlister/file_source.hpp"
#include "boxlister/listing.hpp"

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
  auto file = bl::FileSource::open(path);
  if (!file) return emit(bl::read_failed(bl::system_error_text(file.error())));
  const bl::Output listing = bl::list_file(*file);
  // A read that failed part-way leaves nothing of the listing shown, as a failed open does.
  if (file->failure() != 0) return emit(bl::read_failed(bl::system_error_text(file->failure())));
  return emit(listing);
}
