/*
 * Checks missing_after_write, which compares the udta of a file before and after a write and names
 * the lost tag boxes and entries as container/item paths. Fields the edit set or cleared are left
 * out of that list.
 */
#include "pipeline/tag_inventory.hpp"

#include <gtest/gtest.h>

#include "support/boxes.hpp"

namespace korvel {
namespace {

using test::box;
using test::Bytes;
using test::span_of;

Bytes freeform(std::string_view name) {
  return box("----", {test::full_box("mean", 0, "com.apple.iTunes"),
                      test::full_box("name", 0, name), test::data_atom(1, "x")});
}

TEST(TagInventory, NamesWhatTheWrittenUdtaLacksApartFromTheEditedFields) {
  const Bytes before =
      test::mdir_meta({test::ilst_item(test::a9("nam"), 1, "Old"),
                       test::ilst_item("gnre", 0, "\0\x08"), test::ilst_item("covr", 13, "jpeg"),
                       freeform("MOOD"), freeform("MOOD"),
                       test::ilst_item(test::a9("ART"), 1, "Artist")}) +
      box("Xtra",
          test::xtra_text_entry("WM/Director", u"D") + test::xtra_text_entry("WM/Other", u"o")) +
      box("chpl", "chapters") + box("XMP_", "<x/>");
  const Bytes after =
      test::mdir_meta({test::ilst_item(test::a9("gen"), 1, "Jazz"), freeform("MOOD")}) +
      box("chpl", "chapters");
  StandardFields set;
  set.genre = "Jazz";  // stands for gnre as well
  const std::vector<std::string> clear = {"title", "directors"};
  // Clearing title and directors covers ©nam and WM/Director. Of the two MOOD freeform items only
  // one survives, so MOOD is reported once. The kept chpl is not listed, and XMP_ is reported
  // under udta.
  EXPECT_EQ(missing_after_write(span_of(before), span_of(after), set, clear),
            (std::vector<std::string>{"ilst/covr", "ilst/----:com.apple.iTunes:MOOD",
                                      "ilst/\u00A9ART", "Xtra/WM/Other", "udta/XMP_"}));
  // An unchanged file loses nothing, and an empty before has nothing to lose.
  EXPECT_TRUE(missing_after_write(span_of(before), span_of(before), {}, {}).empty());
  EXPECT_TRUE(missing_after_write({}, span_of(after), {}, {}).empty());
}

}  // namespace
}  // namespace korvel
