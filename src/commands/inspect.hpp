#pragma once
// The inspect command: the top-level box layout of each given file, one record per path.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "paths.hpp"

namespace korvel {

// Lists every path in `state` and answers a JSON array with one InspectRecord per path, in
// order, repeats included. A file that cannot be inspected gets its error-only record.
nlohmann::ordered_json korvel_inspect_files(const std::vector<std::string>& paths,
                                            TrustedRoots& state);

}  // namespace korvel
