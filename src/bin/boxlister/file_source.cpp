#include "boxlister/file_source.hpp"

#include <algorithm>
#include <cerrno>

namespace korvel::boxlister {

namespace {

// Large enough that the headers of a run of small boxes come in one read, small enough to
// cost nothing beside the listing.
constexpr std::size_t kWindow = 64 * 1024;

}  // namespace

std::expected<FileSource, int> FileSource::open(const std::string& path) {
  // The open waits for no writer of a pipe and makes no terminal the program's.
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(file.error().code);
  auto facts = platform::file_facts(*file);
  if (!facts) return std::unexpected(facts.error().code);
  if (facts->is_directory) return std::unexpected(EISDIR);
  if (!facts->is_regular) return std::unexpected(EINVAL);
  return FileSource(std::move(*file), facts->size);
}

bool FileSource::read_exactly(std::uint64_t pos, std::span<std::uint8_t> out) const {
  // A file that ends before the bytes asked for has shrunk since it was opened: EIO.
  const auto got = file_.read_at(pos, out);
  if (got && *got == out.size()) return true;
  if (failure_ == 0) failure_ = got ? EIO : got.error().code;
  std::fill(out.begin(), out.end(), 0);
  return false;
}

void FileSource::read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (!fits(pos, out.size(), size_)) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  if (pos >= window_pos_ && fits(pos - window_pos_, out.size(), window_.size())) {
    std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(pos - window_pos_), out.size(),
                out.begin());
    return;
  }
  if (out.size() >= kWindow) {
    read_exactly(pos, out);
    return;
  }
  window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - pos)));
  window_pos_ = pos;
  if (!read_exactly(pos, window_)) {
    window_.clear();
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  std::copy_n(window_.begin(), out.size(), out.begin());
}

}  // namespace korvel::boxlister
