/*
 * Lists a folder's entry names with std::filesystem and sorts them, because directory_iterator
 * yields no fixed order.
 */
#include "support/folder.hpp"

#include <algorithm>
#include <filesystem>

namespace korvel::test {

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace korvel::test
