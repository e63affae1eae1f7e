#pragma once
// The write command: checks every edit against the trusted paths, drops repeated paths, then
// updates the files in parallel under a per-call limit, with one progress event per file.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "error.hpp"
#include "paths.hpp"
#include "pipeline/fields.hpp"
#include "runtime.hpp"

namespace korvel {

// Permits of one call: absent 4, 0 gives 1, above 16 gives 16.
std::size_t write_permits(std::optional<std::uint64_t> max_concurrency);

// Blocks the calling worker until every file is done; the file work runs on the blocking pool.
Result<nlohmann::ordered_json> korvel_write_metadata(std::vector<MetadataEdit> edits,
                                                     bool keep_backup,
                                                     std::optional<std::uint64_t> max_concurrency,
                                                     const TrustedRoots& roots,
                                                     const AppHandle& app, Runtime& runtime);

}  // namespace korvel
