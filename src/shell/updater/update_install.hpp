#pragma once
// Installing a verified update package: the package is unpacked into a new folder beside the
// program folder, checked to hold the program, and swapped in by one atomic exchange of the two
// folders (exchanged back when the new program cannot start); then the new program is started,
// detached from this process, and the old folder is removed. The caller ends this process
// afterwards.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace korvel::shell {

struct InstallTarget {
  std::filesystem::path program_folder;  // the folder that holds the running executable
  std::string executable;                // its file name inside the folder ("korvel")
  std::vector<std::string> arguments;    // given to the new program after its path
};

// The running program's folder and executable name.
ShellResult<InstallTarget> running_program();

ShellResult<void> install_package(std::string_view package, const InstallTarget& target);

}  // namespace korvel::shell
