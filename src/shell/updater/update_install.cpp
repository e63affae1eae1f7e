#include "shell/updater/update_install.hpp"

#include <cstring>

#include <fmt/format.h>

#include "platform/file_ops.hpp"
#include "platform/folder.hpp"
#include "platform/no_follow.hpp"
#include "platform/process.hpp"
#include "platform/program.hpp"
#include "shell/updater/package_unpack.hpp"

namespace korvel::shell {

namespace fs = std::filesystem;

namespace {

// A new, empty folder beside the program folder: "<parent>/.<name>.<role>-XXXXXX".
ShellResult<fs::path> sibling_folder(const fs::path& folder, std::string_view role) {
  const fs::path parent = folder.parent_path();
  auto failed = [&](const platform::OsError& error) {
    return std::unexpected(ShellError(
        fmt::format("cannot make a folder beside {}: {}", folder.string(), error.text())));
  };
  auto at = platform::Folder::open(parent.string());
  if (!at) return failed(at.error());
  auto made = at->make_unique_child(fmt::format(".{}.{}-", folder.filename().string(), role));
  if (!made) return failed(made.error());
  return parent / *made;
}

void remove_quietly(const fs::path& path) {
  (void)platform::remove_tree(path.string());
}

// Its own session: the new program outlives this one and is not its terminal's job.
ShellResult<void> start_detached(const fs::path& program,
                                 const std::vector<std::string>& arguments) {
  if (auto started = platform::start_detached(program.string(), arguments); !started) {
    return std::unexpected(ShellError(fmt::format("the updated program {} could not start: {}",
                                                  program.string(), started.error().text())));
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
  if (!platform::is_owner_executable((*staging / target.executable).string())) {
    return fail(
        ShellError(fmt::format("the update package holds no program \"{}\"", target.executable)));
  }
  auto staged = platform::Folder::open(staging->string());
  auto readable = staged ? staged->set_mode(0755) : std::unexpected(staged.error());
  if (!readable) {
    return fail(ShellError(fmt::format("cannot prepare the update: {}", readable.error().text())));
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
