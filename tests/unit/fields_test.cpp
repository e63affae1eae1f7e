// Reading and writing of the standard fields and edit records, the value readers they share
// with the command arguments, the parser for outside JSON text, and the error type.

#include <string>
#include <string_view>
#include <vector>
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include "error.hpp"
#include "io_error.hpp"
#include "json_text.hpp"
#include "pipeline/fields.hpp"
#include "pipeline/json_read.hpp"

namespace korvel {
namespace {

// Goes through parse_json_text, the same reader and nesting limit that outside text meets. On
// failure it records a test failure and returns JSON null, which the readers under test then
// reject on their own.
nlohmann::json parse(std::string_view text) {
  auto value = parse_json_text(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error().message();
  return value.value_or(nullptr);
}

// Returns the whole read result, so the failure cases can compare the error message.
JsonRead<MetadataEdit> read_edit(std::string_view text) {
  return MetadataEdit::deserialize(parse(text));
}

// For inputs that must read successfully. A failure is reported with the input and its message,
// and a default MetadataEdit comes back, so the comparisons that follow fail instead of crashing.
MetadataEdit edit_of(std::string_view text) {
  auto edit = read_edit(text);
  EXPECT_TRUE(edit.has_value()) << text << ": " << edit.error().message();
  return edit.value_or(MetadataEdit{});
}

// A `set` in positional form: 25 elements, all null but the ones given.
std::string positional_set(const std::vector<std::pair<std::size_t, std::string>>& values,
                           std::size_t count = 25) {
  // Each element starts as the text null, and the given indices are replaced by raw JSON text; for
  // example positional_set({{2,"4"}},3) gives "[null,null,4]". Every index must be below count.
  std::vector<std::string> elements(count, "null");
  for (const auto& [index, json] : values) elements[index] = json;
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + elements[i];
  return out + "]";
}

// A StandardFields with the members that `fill` sets.
template <typename Fill>
StandardFields fields_with(Fill fill) {
  // The lambda sets only the members a case cares about. Comparing against the default-built rest
  // checks that no other field was touched.
  StandardFields fields;
  fill(fields);
  return fields;
}

// An input text and the exact message its read must give.
struct Failure {
  std::string json;
  std::string message;
};

// Messages are compared whole. A positional edit takes up to five elements, StandardFields 25 and
// DiscPair 2. Too few gives "with N elements" and too many gives "fewer elements in array". In the
// array form of output the tag comes first and the rest must match the variant's member count: one
// for copy, none for overwrite.
TEST(MetadataEditRead, EveryFailureGivesItsMessage) {
  // A valid path that is spliced into cases testing another member, so path never decides their
  // message.
  const std::string p = R"("path":"/v/a.mp4")";
  // In {"path":1,"clear":null}, "clear" sorts first, so its null is reported rather than the
  // integer path. In {"year":2,"rating":-3}, "rating" comes first and -3 fails u8. In
  // {"total":"x","disc":70000}, "disc" is read first. A number with a point or an exponent, and
  // -0, is a float even when it is whole, and 18446744073709551616, one past the u64 maximum, is
  // read as a float.
  const std::vector<Failure> cases = {
      // the edit itself
      {"{}", "missing field `path`"},
      {R"({"set":{},"clear":[]})", "missing field `path`"},
      {"null", "invalid type: null, expected struct MetadataEdit"},
      {R"("x")", "invalid type: string \"x\", expected struct MetadataEdit"},
      {"7", "invalid type: integer `7`, expected struct MetadataEdit"},
      {"[]", "invalid length 0, expected struct MetadataEdit with 5 elements"},
      {R"(["a",{},[],{"kind":"overwrite"},null,1])",
       "invalid length 6, expected fewer elements in array"},
      {R"({"path":null})", "invalid type: null, expected a string"},
      {R"({"path":["a"]})", "invalid type: sequence, expected a string"},
      {"{" + p + R"(,"rename_to":5})", "invalid type: integer `5`, expected a string"},
      // keys are read in ascending byte order: the first bad value wins, a missing key comes last
      {R"({"path":1,"clear":null})", "invalid type: null, expected a sequence"},
      {R"({"set":{"title":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"set":{"year":2,"rating":-3}})", "invalid value: integer `-3`, expected u8"},
      {R"({"rename_to":1,"output":null,"path":2})",
       "invalid type: null, expected internally tagged enum OutputMode"},
      // set
      {"{" + p + R"(,"set":null})", "invalid type: null, expected struct StandardFields"},
      {"{" + p + R"(,"set":"x"})", "invalid type: string \"x\", expected struct StandardFields"},
      {"{" + p + R"(,"set":[]})",
       "invalid length 0, expected struct StandardFields with 25 elements"},
      {"{" + p + R"(,"set":)" + positional_set({}, 24) + "}",
       "invalid length 24, expected struct StandardFields with 25 elements"},
      {"{" + p + R"(,"set":)" + positional_set({}, 26) + "}",
       "invalid length 26, expected fewer elements in array"},
      {"{" + p + R"(,"set":)" + positional_set({{2, "256"}}, 3) + "}",
       "invalid value: integer `256`, expected u8"},
      {"{" + p + R"(,"set":{"rating":300}})", "invalid value: integer `300`, expected u8"},
      {"{" + p + R"(,"set":{"rating":-1}})", "invalid value: integer `-1`, expected u8"},
      {"{" + p + R"(,"set":{"rating":1.5}})", "invalid type: floating point `1.5`, expected u8"},
      {"{" + p + R"(,"set":{"rating":3.0}})", "invalid type: floating point `3.0`, expected u8"},
      {"{" + p + R"(,"set":{"rating":1e2}})", "invalid type: floating point `100.0`, expected u8"},
      {"{" + p + R"(,"set":{"rating":-0}})", "invalid type: floating point `-0.0`, expected u8"},
      {"{" + p + R"(,"set":{"rating":"3"}})", "invalid type: string \"3\", expected u8"},
      {"{" + p + R"(,"set":{"rating":true}})", "invalid type: boolean `true`, expected u8"},
      {"{" + p + R"(,"set":{"rating":18446744073709551615}})",
       "invalid value: integer `18446744073709551615`, expected u8"},
      {"{" + p + R"(,"set":{"rating":18446744073709551616}})",
       "invalid type: floating point `1.8446744073709552e19`, expected u8"},
      {"{" + p + R"(,"set":{"rating":-9223372036854775808}})",
       "invalid value: integer `-9223372036854775808`, expected u8"},
      {"{" + p + R"(,"set":{"beats_per_minute":65536}})",
       "invalid value: integer `65536`, expected u16"},
      {"{" + p + R"(,"set":{"tags":"a"}})", "invalid type: string \"a\", expected a sequence"},
      {"{" + p + R"(,"set":{"tags":["a",2]}})", "invalid type: integer `2`, expected a string"},
      {"{" + p + R"(,"set":{"title":false}})", "invalid type: boolean `false`, expected a string"},
      {"{" + p + R"(,"set":{"comments":{}}})", "invalid type: map, expected a string"},
      // part_of_set
      {"{" + p + R"(,"set":{"part_of_set":[2]}})",
       "invalid length 1, expected struct DiscPair with 2 elements"},
      {"{" + p + R"(,"set":{"part_of_set":[]}})",
       "invalid length 0, expected struct DiscPair with 2 elements"},
      {"{" + p + R"(,"set":{"part_of_set":[2,5,1]}})",
       "invalid length 3, expected fewer elements in array"},
      {"{" + p + R"(,"set":{"part_of_set":[70000]}})",
       "invalid value: integer `70000`, expected u16"},
      {"{" + p + R"(,"set":{"part_of_set":{"disc":2}}})", "missing field `total`"},
      {"{" + p + R"(,"set":{"part_of_set":{}}})", "missing field `disc`"},
      {"{" + p + R"(,"set":{"part_of_set":{"total":"x","disc":70000}}})",
       "invalid value: integer `70000`, expected u16"},
      {"{" + p + R"(,"set":{"part_of_set":"2/5"}})",
       "invalid type: string \"2/5\", expected struct DiscPair"},
      // clear and output
      {"{" + p + R"(,"clear":null})", "invalid type: null, expected a sequence"},
      {"{" + p + R"(,"clear":"title"})", "invalid type: string \"title\", expected a sequence"},
      {"{" + p + R"(,"output":null})",
       "invalid type: null, expected internally tagged enum OutputMode"},
      {"{" + p + R"(,"output":"copy"})",
       "invalid type: string \"copy\", expected internally tagged enum OutputMode"},
      {"{" + p + R"(,"output":{}})", "missing field `kind`"},
      {"{" + p + R"(,"output":{"suffix":"-x"}})", "missing field `kind`"},
      {"{" + p + R"(,"output":{"kind":"copy"}})", "missing field `suffix`"},
      {"{" + p + R"(,"output":{"kind":"copy","suffix":null}})",
       "invalid type: null, expected a string"},
      {"{" + p + R"(,"output":{"kind":"Copy","suffix":"-x"}})",
       "unknown variant `Copy`, expected `overwrite` or `copy`"},
      {"{" + p + R"(,"output":{"kind":""}})", "unknown variant ``, expected `overwrite` or `copy`"},
      {"{" + p + R"(,"output":{"kind":0}})",
       "invalid type: integer `0`, expected variant identifier"},
      {"{" + p + R"(,"output":{"kind":null}})", "invalid type: null, expected variant identifier"},
      {"{" + p + R"(,"output":[]})", "missing field `kind`"},
      {"{" + p + R"(,"output":[true]})",
       "invalid type: boolean `true`, expected variant identifier"},
      {"{" + p + R"(,"output":["move"]})",
       "unknown variant `move`, expected `overwrite` or `copy`"},
      {"{" + p + R"(,"output":["copy"]})",
       "invalid length 0, expected struct variant OutputMode::Copy with 1 element"},
      {"{" + p + R"(,"output":["copy",5]})", "invalid type: integer `5`, expected a string"},
      {"{" + p + R"(,"output":["copy","-x",1]})",
       "invalid length 2, expected 1 element in sequence"},
      {"{" + p + R"(,"output":["copy","-x",1,2]})",
       "invalid length 3, expected 1 element in sequence"},
      {"{" + p + R"(,"output":["overwrite","-x"]})",
       "invalid length 1, expected 0 elements in sequence"},
      {"{" + p + R"(,"output":["overwrite",1,2]})",
       "invalid length 2, expected 0 elements in sequence"},
      // positional edit: the elements are read by the same rules
      {R"([null])", "invalid type: null, expected a string"},
      {R"(["a",null])", "invalid type: null, expected struct StandardFields"},
      {R"(["a",{},null])", "invalid type: null, expected a sequence"},
  };
  // ASSERT ends the whole test at the first input that reads successfully, before error() is
  // called on it.
  for (const auto& c : cases) {
    const auto edit = read_edit(c.json);
    ASSERT_FALSE(edit.has_value()) << c.json;
    EXPECT_EQ(edit.error().message(), c.message) << c.json;
  }
}

// With only a path, the edit has an empty set, no clears, output overwrite and no rename.
TEST(MetadataEditRead, OnlyPathGivesTheDefaults) {
  const auto edit = edit_of(R"({"path":"/v/a.mp4"})");
  EXPECT_EQ(edit.path, "/v/a.mp4");
  EXPECT_EQ(edit.set, StandardFields{});
  EXPECT_TRUE(edit.clear.empty());
  EXPECT_EQ(edit.output, OutputMode::overwrite());
  EXPECT_FALSE(edit.rename_to.has_value());
  // A one-element array reads to the same edit, so missing trailing positional elements default
  // just as missing keys do.
  EXPECT_EQ(edit_of(R"(["/v/a.mp4"])"), edit);
}

// Shows what is tolerated besides the field values. Unknown keys are skipped at every level,
// including "Title", which differs from "title" only in case. A null member reads as absent,
// output ignores the extra member, "year" stays text, and clear keeps "nope" as given without
// checking it against the field names.
TEST(MetadataEditRead, ValuesOfEveryField) {
  const auto edit = edit_of(R"({
    "path": "/v/phim.mp4", "clear": ["genre", "nope"], "rename_to": "mới",
    "output": {"kind": "copy", "suffix": "-x", "extra": [1]},
    "set": {"title": "Tiêu đề", "subtitle": null, "rating": 255, "tags": ["a", "b"],
            "comments": "line 1\nline 2", "year": "2024", "part_of_set": {"disc": 2, "total": 5},
            "beats_per_minute": 65535, "mood": "", "Title": 5, "typo_field": {"deep": [null]}},
    "unknown": {"any": "thing"}})");
  EXPECT_EQ(edit.path, "/v/phim.mp4");
  EXPECT_EQ(edit.set.title, "Tiêu đề");
  EXPECT_FALSE(edit.set.subtitle.has_value());
  EXPECT_EQ(edit.set.rating, 255);
  EXPECT_EQ(edit.set.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(edit.set.comments, "line 1\nline 2");
  EXPECT_EQ(edit.set.year, "2024");
  EXPECT_EQ(edit.set.part_of_set, (DiscPair{2, 5}));
  EXPECT_EQ(edit.set.beats_per_minute, 65535);
  EXPECT_EQ(edit.set.mood, "");
  EXPECT_FALSE(edit.set.genre.has_value());
  EXPECT_EQ(edit.clear, (std::vector<std::string>{"genre", "nope"}));
  EXPECT_EQ(edit.output, OutputMode::copy("-x"));
  EXPECT_EQ(edit.rename_to, "mới");
}

TEST(MetadataEditRead, EdgeValues) {
  // A null title is absent. Zero ratings and zero tempos are present values, not absent ones.
  EXPECT_EQ(edit_of(R"({"path":"a","set":{"title":null,"rating":3}})").set,
            fields_with([](StandardFields& f) { f.rating = 3; }));
  EXPECT_EQ(edit_of(R"({"path":"a","set":{"rating":0,"beats_per_minute":0}})").set,
            fields_with([](StandardFields& f) { f.rating = 0, f.beats_per_minute = 0; }));
  // A null rename_to is absent, while an empty string on the next line is a present rename.
  EXPECT_FALSE(edit_of(R"({"path":"a","rename_to":null})").rename_to.has_value());
  EXPECT_EQ(edit_of(R"({"path":"a","rename_to":""})").rename_to, "");
  // null tags and null part_of_set are absent; an empty tag list is present
  const auto nulls = edit_of(R"({"path":"a","set":{"tags":null,"part_of_set":null}})").set;
  EXPECT_FALSE(nulls.tags.has_value());
  EXPECT_FALSE(nulls.part_of_set.has_value());
  // An empty list is kept as a present value, unlike the nulls above.
  EXPECT_EQ(edit_of(R"({"path":"a","set":{"tags":[]}})").set.tags, std::vector<std::string>{});
  // the two forms of a DiscPair are equal; unknown keys in it are skipped
  EXPECT_EQ(edit_of(R"({"path":"a","set":{"part_of_set":[2,5]}})").set,
            edit_of(R"({"path":"a","set":{"part_of_set":{"total":5,"disc":2,"x":1}}})").set);
  // a repeated key keeps its last value
  EXPECT_EQ(edit_of(R"({"path":"a","path":"b"})").path, "b");
}

// In object form, keys may come in any order and unknown ones are ignored, even a suffix of the
// wrong type on overwrite. In array form the tag comes first and is followed by the variant's
// members.
TEST(MetadataEditRead, OutputModes) {
  const std::vector<std::pair<std::string, OutputMode>> cases = {
      {R"({"kind":"overwrite"})", OutputMode::overwrite()},
      {R"({"kind":"overwrite","suffix":5})", OutputMode::overwrite()},
      {R"({"a":null,"kind":"copy","suffix":"","z":{}})", OutputMode::copy("")},
      {R"({"kind":"copy","suffix":" bản sao"})", OutputMode::copy(" bản sao")},
      {R"(["overwrite"])", OutputMode::overwrite()},
      {R"(["copy",""])", OutputMode::copy("")},
  };
  for (const auto& [json, expected] : cases) {
    const auto output = OutputMode::deserialize(parse(json));
    ASSERT_TRUE(output.has_value()) << json << ": " << output.error().message();
    EXPECT_EQ(*output, expected) << json;
  }
  // A value that is neither an object nor an array is a type error that names the enum.
  EXPECT_EQ(OutputMode::deserialize(parse("5")).error().message(),
            "invalid type: integer `5`, expected internally tagged enum OutputMode");
}

// The set indices follow the field order that FieldIndex checks: 0 title, 2 rating, 3 tags, 22
// part_of_set and 24 beats_per_minute. The edit's own elements are path, set, clear, output and
// rename_to.
TEST(MetadataEditRead, PositionalForms) {
  const auto edit = edit_of(
      R"(["p", )" +
      positional_set({{0, R"("T")"}, {2, "4"}, {3, R"(["x"])"}, {22, "[1,2]"}, {24, "120"}}) +
      R"(, ["title"], ["copy", "-c"], "n"])");
  EXPECT_EQ(edit.path, "p");
  EXPECT_EQ(edit.set, fields_with([](StandardFields& f) {
              f.title = "T", f.rating = 4, f.tags = std::vector<std::string>{"x"};
              f.part_of_set = DiscPair{1, 2}, f.beats_per_minute = 120;
            }));
  EXPECT_EQ(edit.clear, std::vector<std::string>{"title"});
  EXPECT_EQ(edit.output, OutputMode::copy("-c"));
  EXPECT_EQ(edit.rename_to, "n");
  // missing trailing elements take the defaults
  const auto two = edit_of(R"(["p", {"genre": "g"}])");
  // An edit of two elements takes the defaults for clear, output and rename_to.
  EXPECT_EQ(two.set.genre, "g");
  EXPECT_EQ(two.output, OutputMode::overwrite());
  // DiscPair can also be read on its own; in array form the elements are disc, then total.
  EXPECT_EQ(DiscPair::deserialize(parse("[7,9]")), (DiscPair{7, 9}));
}

// kFieldNames lists the 25 keys in positional order, and field_index is its inverse. The match is
// exact and case-sensitive with no trimming, and the edit's own keys are not field keys.
TEST(FieldIndex, MapsEveryKeyAndNothingElse) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    EXPECT_EQ(StandardFields::field_index(kFieldNames[i]), i);
  }
  // The positions of the two structured fields at the end of the list are fixed, because
  // positional input depends on them.
  EXPECT_EQ(StandardFields::field_index("beats_per_minute"), 24u);
  EXPECT_EQ(StandardFields::field_index("part_of_set"), 22u);
  for (std::string_view key : {"Title", "title ", "", "path", "disc"}) {
    EXPECT_FALSE(StandardFields::field_index(key).has_value()) << key;
  }
  // The edit's own key order matches its positional element order.
  const std::vector<std::string_view> edit_keys = {"path", "set", "clear", "output", "rename_to"};
  for (std::size_t i = 0; i < edit_keys.size(); ++i) {
    EXPECT_EQ(MetadataEdit::field_index(edit_keys[i]), i);
  }
  EXPECT_FALSE(MetadataEdit::field_index("renameTo").has_value());
  EXPECT_FALSE(MetadataEdit::field_index("title").has_value());
}

// to_json writes all 25 keys in kFieldNames order, with absent fields as null. A present empty
// list is written as [], and a DiscPair as an object with disc before total.
TEST(StandardFieldsJson, AllKeysInOrderAbsentAsNull) {
  const auto fields = fields_with([](StandardFields& f) {
    f.title = "T", f.rating = 5, f.tags = std::vector<std::string>{};
    f.part_of_set = DiscPair{2, 5}, f.beats_per_minute = 65535;
  });
  const auto json = fields.to_json();
  // A size of 25 shows that absent fields are written out, not left out.
  ASSERT_EQ(json.size(), 25u);
  std::size_t i = 0;
  for (const auto& [key, value] : json.items()) EXPECT_EQ(key, kFieldNames[i++]);
  EXPECT_EQ(json.dump(),
            R"({"title":"T","subtitle":null,"rating":5,"tags":[],"comments":null,)"
            R"("contributing_artists":null,"year":null,"genre":null,"directors":null,)"
            R"("producers":null,"writers":null,"publisher":null,"content_provider":null,)"
            R"("encoded_by":null,"author_url":null,"promotion_url":null,"parental_rating":null,)"
            R"("parental_rating_reason":null,"composers":null,"conductors":null,"period":null,)"
            R"("mood":null,"part_of_set":{"disc":2,"total":5},"initial_key":null,)"
            R"("beats_per_minute":65535})");
  // Reading the compact dump back must give equal fields.
  EXPECT_EQ(StandardFields::deserialize(nlohmann::json::parse(json.dump())), fields);
}

TEST(WrittenForm, PrettyTextByteForByte) {
  MetadataEdit edit;
  edit.path = "C:\\Phim\\\"a\".mp4";
  edit.set.title = "Tiêu đề \x01\x1f\x7f/";
  edit.set.comments = "a\nb\tc\r\b\f";
  edit.set.rating = 4;
  edit.set.tags = std::vector<std::string>{"x", "日本"};
  edit.set.part_of_set = DiscPair{1, 3};
  edit.output = OutputMode::copy("");
  const std::string expected =
      "{\n"
      "  \"path\": \"C:\\\\Phim\\\\\\\"a\\\".mp4\",\n"
      "  \"set\": {\n"
      "    \"title\": \"Tiêu đề \\u0001\\u001f\x7f/\",\n"
      "    \"subtitle\": null,\n"
      "    \"rating\": 4,\n"
      "    \"tags\": [\n"
      "      \"x\",\n"
      "      \"日本\"\n"
      "    ],\n"
      "    \"comments\": \"a\\nb\\tc\\r\\b\\f\",\n"
      "    \"contributing_artists\": null,\n"
      "    \"year\": null,\n"
      "    \"genre\": null,\n"
      "    \"directors\": null,\n"
      "    \"producers\": null,\n"
      "    \"writers\": null,\n"
      "    \"publisher\": null,\n"
      "    \"content_provider\": null,\n"
      "    \"encoded_by\": null,\n"
      "    \"author_url\": null,\n"
      "    \"promotion_url\": null,\n"
      "    \"parental_rating\": null,\n"
      "    \"parental_rating_reason\": null,\n"
      "    \"composers\": null,\n"
      "    \"conductors\": null,\n"
      "    \"period\": null,\n"
      "    \"mood\": null,\n"
      "    \"part_of_set\": {\n"
      "      \"disc\": 1,\n"
      "      \"total\": 3\n"
      "    },\n"
      "    \"initial_key\": null,\n"
      "    \"beats_per_minute\": null\n"
      "  },\n"
      "  \"clear\": [],\n"
      "  \"output\": {\n"
      "    \"kind\": \"copy\",\n"
      "    \"suffix\": \"\"\n"
      "  },\n"
      "  \"rename_to\": null\n"
      "}";
  // Compared byte for byte, so any change in spacing, escaping or key order shows here.
  EXPECT_EQ(to_pretty_json(edit.to_json()), expected);

  // The written form reads back as the same edit.
  EXPECT_EQ(MetadataEdit::deserialize(parse(expected)), edit);
  // The overwrite object holds only kind and no suffix. A non-empty clear list is written one item
  // per line, unlike the inline [] used when it is empty, and an empty rename_to is written as ""
  // rather than null.
  edit.output = OutputMode::overwrite();
  edit.clear = {"title"};
  edit.rename_to = "";
  const auto text = to_pretty_json(edit.to_json());
  EXPECT_NE(text.find("  \"clear\": [\n    \"title\"\n  ],\n"
                      "  \"output\": {\n    \"kind\": \"overwrite\"\n  },\n"
                      "  \"rename_to\": \"\"\n}"),
            std::string::npos)
      << text;
  EXPECT_EQ(MetadataEdit::deserialize(parse(text)), edit);
}

// Empty containers nested in a record stay as {} and [] instead of being opened over several
// lines.
TEST(WrittenForm, EmptyContainersInsideARecord) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["a"] = nlohmann::ordered_json::object();
  record["b"] = nlohmann::ordered_json::array();
  EXPECT_EQ(to_pretty_json(record), "{\n  \"a\": {},\n  \"b\": []\n}");
}

TEST(ValueReaders, FoundAndFloatTexts) {
  const std::vector<std::pair<std::string, std::string>> found = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"-1", "integer `-1`"},
      {"0", "integer `0`"},
      {"1.5", "floating point `1.5`"},
      {"4.0", "floating point `4.0`"},
      {R"("x")", "string \"x\""},
      {R"("a\"b\\c\n\t\r\u0000\u001b\u007f")", R"(string "a\"b\\c\n\t\r\0\u{1b}\u{7f}")"},
      {R"("it's Tiêu đề 日本")", "string \"it's Tiêu đề 日本\""},
      {R"("e\u0301 \u00a0\u200b")", R"(string "e\u{301} \u{a0}\u{200b}")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [json, text] : found) EXPECT_EQ(describe_found(parse(json)), text) << json;

  // Whole numbers keep ".0". Plain decimals are used from 1e-5 up to just below 1e16, and exponent
  // form outside that range, for example 1e-6 becomes "1e-6" and 1e16 becomes "1e16". The sign of
  // negative zero is kept.
  const std::vector<std::pair<double, std::string>> floats = {
      {1e2, "100.0"},
      {1.5, "1.5"},
      {4.0, "4.0"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {0.001234, "0.001234"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
  };
  for (const auto& [value, text] : floats) EXPECT_EQ(float_text(value), text) << text;
}

// The command-argument readers share the message format. read_bool accepts only true and false,
// not 1. read_usize takes the full unsigned 64-bit range, a negative value gives "invalid value",
// and any float, even 4.0, gives "invalid type". The optional readers turn null into nullopt.
// read_list returns the error of the element that fails.
TEST(ValueReaders, CommandArgumentTypes) {
  EXPECT_EQ(read_bool(parse("true")), true);
  EXPECT_EQ(read_bool(parse("1")).error().message(),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_usize(parse("18446744073709551615")), 18446744073709551615ull);
  EXPECT_EQ(read_usize(parse("-1")).error().message(),
            "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(read_usize(parse("4.0")).error().message(),
            "invalid type: floating point `4.0`, expected usize");
  EXPECT_EQ(read_optional_usize(parse("null")).value(), std::nullopt);
  EXPECT_EQ(read_optional_usize(parse("16")).value(), 16u);
  EXPECT_EQ(read_optional_bool(parse("\"no\"")).error().message(),
            "invalid type: string \"no\", expected a boolean");
  EXPECT_EQ(read_string_list(parse(R"(["a","b"])")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_string_list(parse("null")).error().message(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(read_list(parse(R"([{"path":"a"},{}])"), MetadataEdit::deserialize).error().message(),
            "missing field `path`");
  // values built in code rather than parsed: a non-negative signed integer is an integer
  EXPECT_EQ(read_u8(nlohmann::json(static_cast<std::int64_t>(7))), 7);
  EXPECT_EQ(read_u16(nlohmann::json(static_cast<std::int64_t>(70000))).error().message(),
            "invalid value: integer `70000`, expected u16");
}

// Repeats open depth times, then inner, then close depth times; for example nested(3,"[","1","]")
// gives "[[[1]]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The limit is 128 levels: 128 nested arrays or objects read, and 129 fail.
TEST(JsonText, NestingLimit) {
  EXPECT_TRUE(parse_json_text(nested(128, "[", "1", "]")).has_value());
  EXPECT_TRUE(parse_json_text(nested(128, R"({"a":)", "1", "}")).has_value());
  // The mixed case has 64 object-and-array pairs, which make 128 levels, and its inner [] is the
  // 129th. It gets the depth message, not one about the trailing x. A million unmatched "[" also
  // gets the depth message rather than one about unexpected end of text.
  for (const auto& text : {nested(129, "[", "", "]"), nested(129, R"({"a":)", "null", "}"),
                           nested(64, R"({"a":[)", "[]", "]}") + "x", std::string(1'000'000, '['),
                           nested(200'000, "[", "", "]")}) {
    const auto value = parse_json_text(text);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message(),
              "invalid JSON: arrays and objects nested deeper than 128 levels");
  }
  // unknown keys may hold deep values without harm to the readers
  EXPECT_EQ(edit_of(R"({"path":"a","x":)" + nested(127, "[", "", "]") + "}").path, "a");
}

// Every failure begins with "invalid JSON" and stays under 300 bytes, even for a million-byte
// unterminated string or a 100,000-digit number. The cases also cover empty text, truncation,
// trailing data, invalid UTF-8, a lone surrogate escape and single-quoted keys.
TEST(JsonText, InvalidTextGivesAShortMessage) {
  const std::string unterminated = "\"" + std::string(1'000'000, 'a');
  const std::string long_number = "1" + std::string(100'000, '0') + "e999999";
  for (const std::string& text :
       {std::string(), std::string("{"), std::string("nul"), std::string("[1,]"),
        std::string("{} x"), std::string("\"\xff\""), std::string("\"\\ud800\""),
        std::string("{'a':1}"), unterminated, long_number}) {
    const auto value = parse_json_text(text);
    ASSERT_FALSE(value.has_value()) << text.substr(0, 20);
    EXPECT_TRUE(value.error().message().starts_with("invalid JSON")) << value.error().message();
    EXPECT_LT(value.error().message().size(), 300u) << value.error().message().substr(0, 300);
  }
  // A number too large for a double gives a byte offset; "1e999" is five bytes long and 5 is its
  // end.
  EXPECT_EQ(parse_json_text("1e999").error().message(),
            "invalid JSON: number out of range at byte 5");
  // Other syntax errors give the line, the column and the parser's own wording.
  EXPECT_EQ(parse_json_text("[1,]").error().message(),
            "invalid JSON: parse error at line 1, column 4: syntax error while parsing value - "
            "unexpected ']'; expected '[', '{', or a literal");
  // a large valid text reads whole
  const auto big = parse_json_text("[\"" + std::string(1'000'000, 'b') + "\"]");
  ASSERT_TRUE(big.has_value());
  // get_ref reads the stored string in place; its full million-byte length shows that valid text
  // is not cut short.
  EXPECT_EQ((*big)[0].get_ref<const std::string&>().size(), 1'000'000u);
}

// Each AppError gives message() and to_json() with its kind and message. io_error(2) takes the
// operating system's text for error 2 and adds "(os error 2)", and file_too_large puts the byte
// count into its message.
TEST(AppErrorText, MessagesAndJson) {
  const std::vector<std::pair<AppError, std::string>> cases = {
      {AppError::ffmpeg_missing(),
       "Không tìm thấy bộ xử lý video. Cài đặt lại ứng dụng để khắc phục."},
      {AppError::ffmpeg_invalid("enable-gpl"), "Bộ xử lý video không hợp lệ: enable-gpl"},
      {io_error(2), "Lỗi đọc file: No such file or directory (os error 2)"},
      {AppError::io_text("Disk full (os error 28)"), "Lỗi đọc file: Disk full (os error 28)"},
      {AppError::file_too_large(5000000000),
       "Tệp quá lớn (5000000000 byte). Giới hạn xử lý là 4 GB."},
      {AppError::other("Stage 1 inspect thất bại: x"), "Stage 1 inspect thất bại: x"},
      {AppError::other(""), ""},
  };
  // Matched to cases by index. Both io constructors give the kind "io", and both other cases, one
  // with an empty message, give "other".
  const std::vector<std::string> kinds = {"ffmpeg_missing", "ffmpeg_invalid", "io",   "io",
                                          "file_too_large", "other",          "other"};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [error, message] = cases[i];
    EXPECT_EQ(error.message(), message);
    // Comparing the dumped text also checks key order: kind before message.
    EXPECT_EQ(error.to_json().dump(),
              nlohmann::ordered_json({{"kind", kinds[i]}, {"message", message}}).dump());
  }
  EXPECT_EQ(AppError::file_too_large(5000000000).to_json().dump(),
            "{\"kind\":\"file_too_large\",\"message\":\"Tệp quá lớn (5000000000 byte). Giới hạn "
            "xử lý là 4 GB.\"}");
}

}  // namespace
}  // namespace korvel
