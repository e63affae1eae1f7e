// Plans the relayout of arbitrary bytes with a fixed new udta. Either the plan is refused, or
// the relaid bytes have the planned size, end with the one moov (holding the new udta's title),
// and hold every other top-level box byte for byte in its order (a size field of 0 given the
// box's real size).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "pipeline/be.hpp"
#include "pipeline/box_utils.hpp"
#include "pipeline/relayout.hpp"
#include "pipeline/tag_reader.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "relayout_fuzzer: %s\n", what);
  std::abort();
}

std::string u32(std::uint32_t v) {
  std::string out;
  korvel::be::put_u32(out, v);
  return out;
}

std::string box(std::string_view type, std::string_view payload) {
  return u32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) +
         std::string(payload);
}

// udta{meta{hdlr mdir, ilst{©nam "Fuzz"}}}
std::string new_udta() {
  const std::string hdlr = box("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
  const std::string item = box("\xA9nam", box("data", u32(1) + u32(0) + "Fuzz"));
  return box("udta", box("meta", u32(0) + hdlr + box("ilst", item)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const korvel::ByteSpan input(data, size);
  auto boxes = korvel::read_top_boxes(korvel::MemorySource{input}, size);
  if (!boxes) return 0;
  korvel::ByteSpan moov;
  for (const korvel::TopBox& b : *boxes) {
    if (b.type == korvel::FourCC("moov")) moov = input.subspan(b.offset, b.size);
  }
  static const std::string udta = new_udta();
  auto plan = korvel::plan_relayout(*boxes, size, moov, udta);
  if (!plan) return 0;

  std::string out;
  for (const korvel::LayoutPiece& piece : plan->pieces) {
    if (const auto* range = std::get_if<korvel::OldRange>(&piece)) {
      if (range->offset > size || range->length > size - range->offset) fail("range past input");
      out.append(reinterpret_cast<const char*>(data) + range->offset, range->length);
    } else {
      out += std::get<std::string>(piece);
    }
  }
  if (out.size() != plan->new_size) fail("size differs from the plan");

  const korvel::ByteSpan relaid(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
  auto after = korvel::read_top_boxes(korvel::MemorySource{relaid}, out.size());
  if (!after || after->empty()) fail("the relaid boxes do not cover the file");
  if (after->back().type != korvel::FourCC("moov")) fail("moov is not last");
  std::size_t kept = 0;
  for (const korvel::TopBox& b : *boxes) {
    if (b.type == korvel::FourCC("moov")) continue;
    if (kept >= after->size() - 1) fail("a box went missing");
    const korvel::TopBox& a = (*after)[kept++];
    if (a.type != b.type || a.size != b.size) fail("a box changed");
    // Past the size field (which a size of 0 gets filled in), every byte is the old one.
    if (std::string_view(out).substr(a.offset + 4, a.size - 4) !=
        std::string_view(reinterpret_cast<const char*>(data) + b.offset + 4, b.size - 4)) {
      fail("a box's bytes changed");
    }
  }
  if (kept != after->size() - 1) fail("a box was added");
  if (korvel::read_current_tags(relaid).title != "Fuzz") fail("the new udta is not read");
  return 0;
}
