/*
 * Builds WriteSteps whose rewrite, verify and relayout answer from the script held in a
 * ScriptedWriter. A missing or false script entry means failure. The lambdas capture this, so the
 * writer must outlive the steps it hands out and must not be moved after steps() is called.
 */
#include "support/scripted_writer.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "support/boxes.hpp"

namespace korvel::test {

WriteSteps ScriptedWriter::steps() {
  WriteSteps steps;
  steps.rewrite = [this](const MetadataEdit& edit) -> Result<RewriteReport> {
    // The call's index is the number of paths recorded before it, so the first rewrite is call 0.
    // The hook sees that index before the outcome is chosen.
    const std::size_t call = rewritten_paths.size();
    rewritten_paths.push_back(edit.path);
    if (during_rewrite) during_rewrite(call, edit.path);
    // Calls past the end of the script fail. With rewrites {false, true}, call 0 is refused, call
    // 1 succeeds and call 2 is refused.
    if (call >= rewrites.size() || !rewrites[call]) {
      return std::unexpected(AppError::other("rewrite refused"));
    }
    // Like the real rewrite, the new file replaces the old one through a rename; nothing
    // writes into the working file in place.
    write_file(edit.path + ".scripted", "rewritten");
    std::filesystem::rename(edit.path + ".scripted", edit.path);
    return RewriteReport{edit.path};
  };
  steps.verify = [this](const MetadataEdit& edit) -> Result<VerifyReport> {
    const std::size_t call = verify_calls++;
    VerifyReport report{edit.path, {}};
    if (call >= verifies.size() || !verifies[call]) {
      // A failed verification reports one mismatch, on the title.
      report.mismatches.push_back({"title", "Tiêu đề mới", std::nullopt});
    }
    return report;
  };
  steps.relayout = relayout_refused;
  return steps;
}

ScriptedWriter scripted(std::vector<bool> rewrites, std::vector<bool> verifies) {
  ScriptedWriter writer;
  writer.rewrites = std::move(rewrites);
  writer.verifies = std::move(verifies);
  return writer;
}

std::expected<RelayoutReport, RelayoutError> relayout_refused(const MetadataEdit&) {
  return std::unexpected(RelayoutError{true, AppError::other("layout refused")});
}

}  // namespace korvel::test
