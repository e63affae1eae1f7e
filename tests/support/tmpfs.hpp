#pragma once
// A tmpfs mounted over a fresh folder for as long as the object lives, for tests of full and
// read-only disks. Tests run as root, so only a read-only mount stops a write.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::test {

class Tmpfs {
 public:
  // Creates the folder where when needed and mounts a tmpfs with the given options there.
  Tmpfs(const std::string& where, const std::string& options);
  ~Tmpfs();
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount failed, for a skipped test.
  std::string why_not() const;
  bool make_read_only();
  // Fills the disk with a file of its own until exactly `pages` pages are free.
  void leave_free_pages(std::uint64_t pages);
  // The pages a file of that many bytes takes.
  static std::uint64_t pages_for(std::size_t bytes);

 private:
  std::string path_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace korvel::test
