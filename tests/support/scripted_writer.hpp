#pragma once
// A stand-in for the tag writer, for tests that steer the update of one file down one of its
// paths: each rewrite and verification answers from a script, and a rewrite that succeeds
// leaves a mark in the file, so that a restore shows. The native relayout refuses every layout.
//
//   ScriptedWriter writer = scripted({false, true}, {true});  // the retry goes in and verifies
//   WriteResult result = write_one_file(edit, "", false, writer.steps());

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "commands/write_file.hpp"

namespace korvel::test {

struct ScriptedWriter {
  std::vector<bool> rewrites;  // outcome of each rewrite, in order; later ones fail
  std::vector<bool> verifies;  // true: verified; later ones report a mismatch
  std::function<void(std::size_t call, const std::string& path)> during_rewrite;
  std::vector<std::string> rewritten_paths;
  std::size_t verify_calls = 0;

  WriteSteps steps();
};

ScriptedWriter scripted(std::vector<bool> rewrites, std::vector<bool> verifies);

// The native relayout refusing the file's layout, as it does for a fragmented movie: the update
// goes on to FFmpeg's remux.
std::expected<RelayoutReport, RelayoutError> relayout_refused(const MetadataEdit&);

}  // namespace korvel::test
