// Reads an edit from arbitrary JSON text and writes it back: parsing must never crash, and an
// edit that reads must read back unchanged from its written form, as its sidecar record would.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "json_text.hpp"
#include "pipeline/fields.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = korvel::parse_json_text(text);
  if (!value) return 0;
  const auto edit = korvel::MetadataEdit::deserialize(*value);
  if (!edit) return 0;

  const std::string written = korvel::to_pretty_json(edit->to_json());
  const auto reparsed = korvel::parse_json_text(written);
  if (!reparsed) {
    std::fprintf(stderr, "written form does not parse: %s\n", reparsed.error().message().c_str());
    std::abort();
  }
  const auto again = korvel::MetadataEdit::deserialize(*reparsed);
  if (!again || *again != *edit) {
    std::fprintf(stderr, "written form reads back differently:\n%s\n", written.c_str());
    std::abort();
  }
  return 0;
}
