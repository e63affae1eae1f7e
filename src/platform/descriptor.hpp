#pragma once
// Owned file descriptors, and writes of a whole buffer to one. Failures carry errno values.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <utility>

namespace korvel::platform {

// One open descriptor, closed when it goes out of scope (-1: none).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now, whatever close says.
  void reset();
  // Closes now and reports what close says (a delayed write error shows here on some systems).
  std::expected<void, int> close();

 private:
  int fd_ = -1;
};

// Writes the size bytes at data at the descriptor's position, on through short and interrupted
// writes.
std::expected<void, int> write_all(int fd, const void* data, std::size_t size);

// Writes the size bytes at data at the descriptor's offset `at` (the position stays), on through
// short and interrupted writes.
std::expected<void, int> write_all_at(int fd, const void* data, std::size_t size, std::uint64_t at);

}  // namespace korvel::platform
