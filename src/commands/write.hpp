#pragma once
// The write command: checks every edit against the trusted paths, drops repeated paths, then
// updates the files in parallel under a per-call limit, with one progress event per file.

#include <functional>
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

// How a write call is answered: once, with the results or the refusal.
using WriteAnswer = std::function<void(Result<nlohmann::ordered_json>)>;

// Checks the edits and starts their files, then returns: a refusal or an empty list is answered
// before it returns, the results from a worker thread once the last file is done. No thread is
// held while the files run; the file work runs on the blocking pool. roots and runtime must
// outlive the answer.
void korvel_write_metadata(std::vector<MetadataEdit> edits, bool keep_backup,
                           std::optional<std::uint64_t> max_concurrency, const TrustedRoots& roots,
                           const AppHandle& app, Runtime& runtime, WriteAnswer answer);

}  // namespace korvel
