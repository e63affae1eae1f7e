#include "pipeline/buffered_reader.hpp"

#include <algorithm>
#include <cstring>

namespace korvel {

BufferedReader::BufferedReader(const platform::File& file, std::uint64_t length)
    : file_(file), length_(length), buffer_(std::make_unique<std::uint8_t[]>(kBufferSize)) {}

bool BufferedReader::refill() {
  if (position_ >= length_) return false;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, length_ - position_));
  auto got = file_.read_at(position_, std::span(buffer_.get(), want));
  buffered_ = 0;
  if (!got || *got == 0) return false;
  buffer_start_ = position_;
  buffered_ = *got;
  bytes_fetched_ += *got;
  return true;
}

bool BufferedReader::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const bool inside =
        buffered_ > 0 && position_ >= buffer_start_ && position_ - buffer_start_ < buffered_;
    if (!inside && !refill()) return false;
    const auto at = static_cast<std::size_t>(position_ - buffer_start_);
    const std::size_t n = std::min(out.size() - done, buffered_ - at);
    std::memcpy(out.data() + done, buffer_.get() + at, n);
    done += n;
    position_ += n;
  }
  return true;
}

}  // namespace korvel
