#include "shell/updater/update_install.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "shell/updater/package_unpack.hpp"

extern char** environ;

namespace korvel::shell {

namespace fs = std::filesystem;

namespace {

std::string os_text(int code) {
  return fmt::format("{} (os error {})", std::strerror(code), code);
}

// A new, empty folder beside the program folder: "<parent>/.<name>.<role>-XXXXXX".
ShellResult<fs::path> sibling_folder(const fs::path& folder, std::string_view role) {
  std::string pattern =
      (folder.parent_path() / fmt::format(".{}.{}-XXXXXX", folder.filename().string(), role))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(ShellError(
        fmt::format("cannot make a folder beside {}: {}", folder.string(), os_text(errno))));
  }
  return fs::path(pattern);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

ShellResult<void> start_detached(const fs::path& program,
                                 const std::vector<std::string>& arguments) {
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session: the new program outlives this one and is not its terminal's job.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int code = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) {
    return std::unexpected(ShellError(fmt::format("the updated program {} could not start: {}",
                                                  program.string(), os_text(code))));
  }
  return {};
}

}  // namespace

ShellResult<InstallTarget> running_program() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::unexpected(
        ShellError(fmt::format("cannot find the running program: {}", error.message())));
  }
  // The new program starts with the arguments this one was given.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  for (std::size_t start = all.find('\0'); start != std::string::npos && start + 1 < all.size();) {
    std::size_t end = all.find('\0', start + 1);
    arguments.push_back(all.substr(start + 1, end == std::string::npos ? end : end - start - 1));
    start = end;
  }
  return InstallTarget{self.parent_path(), self.filename().string(), std::move(arguments)};
}

ShellResult<void> install_package(std::string_view package, const InstallTarget& target) {
  const fs::path& folder = target.program_folder;
  auto staging = sibling_folder(folder, "update");
  if (!staging) return std::unexpected(staging.error());
  auto fail = [&](ShellError error) -> ShellResult<void> {
    remove_quietly(*staging);
    return std::unexpected(std::move(error));
  };

  if (auto unpacked = unpack_package(package, *staging); !unpacked) return fail(unpacked.error());
  struct stat program {};
  const fs::path staged_program = *staging / target.executable;
  if (::lstat(staged_program.c_str(), &program) != 0 || !S_ISREG(program.st_mode) ||
      (program.st_mode & S_IXUSR) == 0) {
    return fail(
        ShellError(fmt::format("the update package holds no program \"{}\"", target.executable)));
  }
  if (::chmod(staging->c_str(), 0755) != 0) {
    return fail(ShellError(fmt::format("cannot prepare the update: {}", os_text(errno))));
  }

  auto aside = sibling_folder(folder, "old");
  if (!aside) return fail(aside.error());
  // Renaming a folder onto an empty one replaces it.
  if (::rename(folder.c_str(), aside->c_str()) != 0) {
    const int code = errno;
    remove_quietly(*aside);
    return fail(ShellError(fmt::format("cannot move the program folder {} aside: {}",
                                       folder.string(), os_text(code))));
  }
  auto put_back = [&] { ::rename(aside->c_str(), folder.c_str()); };
  if (::rename(staging->c_str(), folder.c_str()) != 0) {
    const int code = errno;
    put_back();
    return fail(ShellError(
        fmt::format("cannot move the update into {}: {}", folder.string(), os_text(code))));
  }
  if (auto started = start_detached(folder / target.executable, target.arguments); !started) {
    // The new folder goes back to where it was unpacked, the old one to its place.
    if (::rename(folder.c_str(), staging->c_str()) == 0) put_back();
    return fail(started.error());
  }
  remove_quietly(*aside);
  return {};
}

}  // namespace korvel::shell
