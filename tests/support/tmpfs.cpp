/*
 * Mounts a tmpfs over a folder for the object's lifetime and shapes it for tests of full and
 * read-only disks. A mount failure is recorded rather than thrown, so a test checks mounted() and
 * skips with why_not().
 */
#include "support/tmpfs.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <filesystem>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "error.hpp"
#include "support/boxes.hpp"

namespace korvel::test {

Tmpfs::Tmpfs(const std::string& where, const std::string& options) : path_(where) {
  std::filesystem::create_directories(where);
  mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  // errno is kept whatever the outcome, but why_not only makes sense after a failed mount.
  error_ = errno;
}

Tmpfs::~Tmpfs() {
  // MNT_DETACH unmounts lazily, so files still open do not block teardown.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

std::string Tmpfs::why_not() const {
  return "cannot mount a tmpfs here (needs root): " + platform::system_error_text(error_);
}

bool Tmpfs::make_read_only() {
  return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void Tmpfs::leave_free_pages(std::uint64_t pages) {
  struct statvfs st {};
  ASSERT_EQ(::statvfs(path_.c_str(), &st), 0);
  ASSERT_GE(st.f_bavail, pages);
  // The filler takes every available block except `pages`. The check after it confirms the count
  // is exact: with 100 blocks free and pages 3, it writes 97 blocks.
  write_file(path_ + "/filler", Bytes((st.f_bavail - pages) * st.f_bsize, 'f'));
  ASSERT_EQ(::statvfs(path_.c_str(), &st), 0);
  ASSERT_EQ(st.f_bavail, pages);
}

std::uint64_t Tmpfs::pages_for(std::size_t bytes) {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Rounds up: with 4096-byte pages, 1 byte takes 1 page and 4097 bytes take 2.
  return (bytes + page - 1) / page;
}

}  // namespace korvel::test
