#include "commands/inspect.hpp"

#include "commands/inspect_layout.hpp"

namespace korvel {

nlohmann::ordered_json korvel_inspect_files(const std::vector<std::string>& paths,
                                            TrustedRoots& state) {
  auto records = nlohmann::ordered_json::array();
  for (const auto& path : paths) {
    // An inspected file may be written afterwards; a path that cannot be canonicalised is
    // passed over here and still inspected.
    state.add(path);
    auto record = inspect_file(path);
    records.push_back(record ? record->to_json()
                             : InspectRecord::error_only(path, record.error()).to_json());
  }
  return records;
}

}  // namespace korvel
