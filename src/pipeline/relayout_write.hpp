#pragma once
// Writing an edit into a file whose layout the in-place rewrite cannot take (moov before the
// media, boxes after moov, no udta): one pass that moves moov to the end, shifts the chunk
// offsets and puts the new udta in, copying everything else of the file unchanged.

#include <cstdint>
#include <expected>

#include "error.hpp"
#include "pipeline/fields.hpp"

namespace korvel {

struct RelayoutReport {
  std::uint64_t duration_ms = 0;  // from reading the layout to the end of the rename
};

struct RelayoutError {
  // True when the file's layout is one this step cannot handle (fragmented, damaged, offsets
  // it cannot follow): a remux may still help. False for every other failure (limits, reads,
  // writes), after which a remux would fail the same way.
  bool layout_refused = false;
  FileError error;
};

// Merges the edit over the file's tags and replaces the file with the relaid one through a
// temporary file, flushed before the rename. On any error the file is as it was.
std::expected<RelayoutReport, RelayoutError> rewrite_with_relayout(const MetadataEdit& edit);

}  // namespace korvel
