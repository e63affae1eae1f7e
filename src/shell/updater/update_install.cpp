#include "shell/updater/update_install.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_ops.hpp"
#include "platform/program.hpp"
#include "shell/updater/package_unpack.hpp"

extern char** environ;

namespace korvel::shell {

namespace fs = std::filesystem;

namespace {

// A new, empty folder beside the program folder: "<parent>/.<name>.<role>-XXXXXX".
ShellResult<fs::path> sibling_folder(const fs::path& folder, std::string_view role) {
  std::string pattern =
      (folder.parent_path() / fmt::format(".{}.{}-XXXXXX", folder.filename().string(), role))
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(
        ShellError(fmt::format("cannot make a folder beside {}: {}", folder.string(),
                               platform::system_error_text(errno))));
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
    return std::unexpected(
        ShellError(fmt::format("the updated program {} could not start: {}", program.string(),
                               platform::system_error_text(code))));
  }
  return {};
}

}  // namespace

ShellResult<InstallTarget> running_program() {
  const auto& path = platform::program_path();
  if (!path) {
    return std::unexpected(ShellError(
        fmt::format("cannot find the running program: {}", std::strerror(path.error().code))));
  }
  const fs::path self(*path);
  // The new program starts with the arguments this one was given.
  const auto& args = platform::program_arguments();
  std::vector<std::string> arguments(args.begin() + (args.empty() ? 0 : 1), args.end());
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
    return fail(ShellError(
        fmt::format("cannot prepare the update: {}", platform::system_error_text(errno))));
  }

  // One atomic exchange: the update takes the program folder's name and the old folder the
  // staging one's, so a crash at any moment leaves a whole program folder in place, the old or
  // the new. The exchange lasts through a power cut once their parent folder is on disk.
  const std::string parent = folder.parent_path().string();
  if (auto swapped = platform::exchange_paths(staging->string(), folder.string()); !swapped) {
    return fail(ShellError(fmt::format("cannot move the update into {}: {}", folder.string(),
                                       swapped.error().text())));
  }
  (void)platform::sync_folder(parent);
  if (auto started = start_detached(folder / target.executable, target.arguments); !started) {
    // The old folder goes back to its place; the update, beside it again, is removed. Should
    // that exchange fail, the old folder stays beside the new one under the staging name.
    if (!platform::exchange_paths(staging->string(), folder.string())) {
      return std::unexpected(started.error());
    }
    (void)platform::sync_folder(parent);
    return fail(started.error());
  }
  // The staging folder holds the old program now.
  remove_quietly(*staging);
  return {};
}

}  // namespace korvel::shell
