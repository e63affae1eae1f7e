/*
 * Tests korvel_inspect_files, which turns a list of paths into a JSON array with one record per
 * path, in input order, and adds the canonical path of each readable file to the TrustedRoots
 * passed in. Repeated paths are inspected again in the answer but listed once among the roots. A
 * path that cannot be read yields an error-only record and adds no root. A file inspected this way
 * afterwards passes roots.check, while its neighbours do not.
 */
#include "commands/inspect.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "paths.hpp"
#include "platform/file.hpp"
#include "support/boxes.hpp"

namespace korvel {
namespace {

using test::box;
using test::concat;
using test::mdir_meta;

TEST(InspectCommand, EmptyListAnswersEmptyArray) {
  TrustedRoots roots;
  const auto answer = korvel_inspect_files({}, roots);
  EXPECT_EQ(answer.dump(), "[]");
  // An empty list touches no file, so the roots stay empty as well.
  EXPECT_TRUE(roots.entries().empty());
}

TEST(InspectCommand, OneRecordPerPathInOrder) {
  test::TempDir dir;
  const std::string tagged = dir.file("tagged.mp4");
  const std::string empty = dir.file("empty.mp4");
  const std::string missing = dir.file("missing.mp4");
  test::write_file(tagged, concat({box("ftyp", "isom"), box("mdat", "xxxx"),
                                   box("moov", {box("udta", {mdir_meta({})})})}));
  test::write_file(empty, "");

  TrustedRoots roots;
  // The tagged path is given twice to show the answer keeps repeats rather than dropping them.
  const auto answer = korvel_inspect_files({tagged, missing, empty, tagged}, roots);
  ASSERT_TRUE(answer.is_array());
  ASSERT_EQ(answer.size(), 4u);
  EXPECT_EQ(answer[0]["path"], tagged);
  EXPECT_EQ(answer[1]["path"], missing);
  EXPECT_EQ(answer[2]["path"], empty);
  EXPECT_EQ(answer[3], answer[0]);  // a repeat is inspected again

  // The tagged file has moov after mdat with udta/meta/ilst inside, so no remux is asked for and
  // all three top-level boxes are listed.
  EXPECT_EQ(answer[0]["needs_normalize"], false);
  EXPECT_EQ(answer[0]["top_level_boxes"].size(), 3u);
  EXPECT_TRUE(answer[0]["error"].is_null());

  // A missing file gets the error-only record, which does not ask for a remux...
  EXPECT_EQ(answer[1].dump(),
            "{\"path\":\"" + missing +
                "\",\"file_size\":0,\"top_level_boxes\":[],\"moov_at_end\":false,"
                "\"has_udta_meta_ilst\":false,\"free_padding_bytes\":0,\"needs_normalize\":false,"
                "\"error\":\"Lỗi đọc file: No such file or directory (os error 2)\"}");
  // ...whereas an empty file is inspected and does.
  EXPECT_EQ(answer[2]["needs_normalize"], true);
  // file_size comes from the inspection itself here, not from the error-only defaults.
  EXPECT_EQ(answer[2]["file_size"], 0);
  EXPECT_TRUE(answer[2]["error"].is_null());

  // The repeated path is listed once; the missing one cannot be canonicalised and is not.
  const auto canonical_tagged = platform::canonical_path(tagged);
  const auto canonical_empty = platform::canonical_path(empty);
  ASSERT_TRUE(canonical_tagged && canonical_empty);
  // Roots keep the order of first inspection, tagged then empty, with the second tagged entry not
  // added again.
  EXPECT_EQ(roots.entries(), (std::vector<std::string>{*canonical_tagged, *canonical_empty}));
}

TEST(InspectCommand, InspectedFileMayBeWrittenAfterwards) {
  test::TempDir dir;
  const std::string path = dir.file("clip.m4v");
  const std::string other = dir.file("other.m4v");
  test::write_file(path, box("ftyp", "isom"));
  test::write_file(other, box("ftyp", "isom"));
  TrustedRoots roots;
  // Before any inspection check finds nothing for the path.
  EXPECT_FALSE(roots.check(path).has_value());
  korvel_inspect_files({path}, roots);
  EXPECT_TRUE(roots.check(path).has_value());
  // Only the inspected file becomes trusted, not another file in the same directory.
  EXPECT_FALSE(roots.check(other).has_value());
}

}  // namespace
}  // namespace korvel
