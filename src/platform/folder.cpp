/*
 * Implements Folder and CreatedFile on descriptors held open. Each Folder step checks that it was
 * given a single entry name, then makes the matching *at call relative to its own descriptor, with
 * O_NOFOLLOW wherever an entry is opened. A failure becomes an OsError naming the folder's path
 * joined with that entry. Folder::open goes through open_folder, and deeper folders are reached by
 * open_child one name at a time. create_file hands over its descriptor and path to CreatedFile,
 * whose writes then need no path lookup at all.
 */
#include "platform/folder.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/no_follow.hpp"

namespace korvel::platform {

namespace {

// The default code is read when failed is called, so every caller calls it straight after the
// failing system call, before anything else can change errno.
template <typename T>
OsResult<T> failed(std::string_view call, const std::string& path, int code = errno) {
  return std::unexpected(os_failure(code, call, path));
}

// One name of an entry: not empty, not "." or "..", and holding no "/" or NUL byte, so that
// nothing is reached through a folder of its own.
bool is_entry_name(std::string_view name) {
  // The view is built with length 2 so that the NUL byte is searched for as well; a plain literal
  // would end at it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Six letters or digits from the system's random source.
std::expected<std::string, int> random_suffix() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  // Anything short of all six bytes counts as a failure.
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return std::unexpected(errno);
  }
  std::string suffix;
  // Each byte picks a letter by its remainder: byte 200 gives 200 % 62 = 14, the letter 'O'.
  for (unsigned char byte : bytes) suffix += kAlphabet[byte % kAlphabet.size()];
  return suffix;
}

}  // namespace

OsResult<void> CreatedFile::write_at(std::uint64_t at, const void* data, std::size_t size) {
  return as_os_result(write_all_at(fd_.get(), data, size, at), "write", what_);
}

OsResult<void> CreatedFile::set_length(std::uint64_t length) {
  // A failed ftruncate is reported as a write, the step it is part of.
  if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0) return failed<void>("write", what_);
  return {};
}

OsResult<void> CreatedFile::set_mode(mode_t mode) {
  if (::fchmod(fd_.get(), mode) != 0) return failed<void>("set mode", what_);
  return {};
}

OsResult<Folder> Folder::open(const std::string& path) {
  auto fd = open_folder(path, O_RDONLY);
  // open_folder hands back an errno, which is passed on explicitly.
  if (!fd) return failed<Folder>("open folder", path, fd.error());
  return Folder(std::move(*fd), path);
}

OsResult<Folder> Folder::duplicate() const {
  // The copy is close-on-exec, like every descriptor opened here.
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.ok()) return failed<Folder>("open folder", path_);
  return Folder(std::move(fd), path_);
}

OsResult<Folder> Folder::open_child(const std::string& name) const {
  if (!is_entry_name(name)) return failed<Folder>("open folder", path_of(name), EINVAL);
  // A link at the name fails with ELOOP and a file with ENOTDIR, and os_failure maps both to
  // kLinkInPath.
  UniqueFd fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return failed<Folder>("open folder", path_of(name));
  return Folder(std::move(fd), path_of(name));
}

OsResult<void> Folder::make_child(const std::string& name, mode_t mode) const {
  if (!is_entry_name(name)) return failed<void>("make folder", path_of(name), EINVAL);
  if (::mkdirat(fd_.get(), name.c_str(), mode) != 0)
    return failed<void>("make folder", path_of(name));
  return {};
}

OsResult<CreatedFile> Folder::create_file(const std::string& name, mode_t mode) const {
  if (!is_entry_name(name)) return failed<CreatedFile>("create", path_of(name), EINVAL);
  // O_EXCL makes even a dangling link at the name fail with EEXIST, and the process umask still
  // trims mode.
  UniqueFd fd(::openat(fd_.get(), name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.ok()) return failed<CreatedFile>("create", path_of(name));
  return CreatedFile(std::move(fd), path_of(name));
}

OsResult<void> Folder::make_symlink(const std::string& name, const std::string& target) const {
  if (!is_entry_name(name) || has_nul(target))
    return failed<void>("make link", path_of(name), EINVAL);
  if (::symlinkat(target.c_str(), fd_.get(), name.c_str()) != 0) {
    return failed<void>("make link", path_of(name));
  }
  return {};
}

OsResult<void> Folder::make_hard_link(const std::string& name, const Folder& from,
                                      const std::string& from_name) const {
  // The text names both ends before the check, so an EINVAL reports them too.
  const std::string what = from.path_of(from_name) + " -> " + path_of(name);
  if (!is_entry_name(name) || !is_entry_name(from_name)) return failed<void>("link", what, EINVAL);
  // Without AT_SYMLINK_FOLLOW.
  if (::linkat(from.fd_.get(), from_name.c_str(), fd_.get(), name.c_str(), 0) != 0) {
    return failed<void>("link", what);
  }
  return {};
}

OsResult<std::string> Folder::make_unique_child(const std::string& prefix) const {
  if (!is_entry_name(prefix)) return failed<std::string>("make folder", path_of(prefix), EINVAL);
  // 62^6 names: a taken one is rare, a hundred in a row means something else is wrong.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return failed<std::string>("make folder", path_of(prefix), suffix.error());
    std::string name = prefix + *suffix;
    // mkdirat claims the name atomically, so only EEXIST means another try.
    if (::mkdirat(fd_.get(), name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return failed<std::string>("make folder", path_of(name));
  }
  // After 100 taken names, EEXIST reaches the caller as kExists.
  return failed<std::string>("make folder", path_of(prefix), EEXIST);
}

OsResult<void> Folder::set_mode(mode_t mode) const {
  if (::fchmod(fd_.get(), mode) != 0) return failed<void>("set mode", path_);
  return {};
}

std::string Folder::path_of(const std::string& name) const {
  // "/a" and "b" give "/a/b", "/" gives "/b", and an empty path gives just "b".
  return path_.empty() || path_.ends_with('/') ? path_ + name : path_ + "/" + name;
}

}  // namespace korvel::platform
