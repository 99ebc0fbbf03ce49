/*
 * Tests detect_string_sentinels and merge_null_mask_maps. detect_string_sentinels scans Str
 * columns for built-in sentinel texts and any caller-given ones. For each column with a match it
 * returns a mask of matching row indices and one E9008 Info finding, and merge_null_mask_maps
 * joins a caller's null masks with those masks. Matching is exact, case-sensitive and untrimmed,
 * and a column with no match gets neither a mask entry nor a finding. The sentinels_seen sample
 * lists at most three texts in byte order with their counts, quoting and escaping each text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

// Returns the value of the first Sample evidence that carries the label, or nullptr when there is
// none; the pointer refers into f, so it is valid only while f lives.
const std::string* sample_of(const ValidationFinding& f, const std::string& label) {
  for (const FindingEvidence& e : f.evidence) {
    if (const auto* s = std::get_if<FindingEvidence::Sample>(&e.v); s && s->label == label) {
      return &s->value;
    }
  }
  return nullptr;
}

TEST(StringSentinels, FindingTextsAndMask) {
  // Six of the ten cells are sentinels, NA three times, ? twice and the empty string once, giving
  // 6 / 10 = 60.0%.
  std::vector<NamedColumn> cols = {
      {"c", str_col({"NA", "x", "", "?", "NA", "y", "?", "NA", "z", "w"})}};
  SentinelDetection d = detect_string_sentinels(cols, ValidationConfig{});

  ASSERT_EQ(d.masks.size(), 1u);
  // Mask indices are row numbers in ascending order.
  EXPECT_EQ(d.masks.at("c").indices, (std::vector<size_t>{0, 2, 3, 4, 6, 7}));
  ASSERT_EQ(d.findings.size(), 1u);
  const ValidationFinding& f = d.findings[0];
  EXPECT_EQ(f.code, "E9008");
  EXPECT_EQ(f.severity, Severity::Info);
  EXPECT_EQ(f.message,
            "auto-detected 6 string-sentinel value(s) in `c` (60.0% of rows); folded into the "
            "effective null mask");
  EXPECT_EQ(f.column, std::optional<std::string>("c"));
  EXPECT_FALSE(f.row_range.has_value());
  EXPECT_EQ(f.sample_size, 10u);
  // Evidence comes in a fixed order: the count, then the ratio, then the sample.
  ASSERT_EQ(f.evidence.size(), 3u);
  const auto& count = std::get<FindingEvidence::Count>(f.evidence[0].v);
  EXPECT_EQ(count.label, "n_sentinel_rows");
  EXPECT_EQ(count.value, 6u);
  const auto& ratio = std::get<FindingEvidence::Ratio>(f.evidence[1].v);
  EXPECT_EQ(ratio.label, "sentinel_rate");
  EXPECT_DOUBLE_EQ(ratio.value, 0.6);
  const auto& sample = std::get<FindingEvidence::Sample>(f.evidence[2].v);
  EXPECT_EQ(sample.label, "sentinels_seen");
  // Byte order puts the empty string before ? and ? before NA, whatever their counts.
  EXPECT_EQ(sample.value, R"("": 1, "?": 2, "NA": 3)");
  EXPECT_EQ(f.assumptions,
            (std::vector<std::string>{
                "Built-in sentinels: ?, NA, N/A, NULL, null, nan, NaN, None, -, ``",
                "Set ValidationConfig.auto_detect_sentinels = false to disable",
                "Use ValidationConfig.additional_sentinels for dataset-specific conventions"}));
  EXPECT_EQ(
      f.suggested_next_checks,
      (std::vector<std::string>{"Confirm the sentinel encodes 'missing' here — some "
                                "columns legitimately use `-` or `NA`",
                                "If false positive, opt out and supply a manual NullMaskMap"}));
  // The finding's id must equal finding_id applied to the finding itself.
  EXPECT_EQ(f.id, finding_id(f));
}

TEST(StringSentinels, WhichCellsMatch) {
  struct Case {
    std::vector<std::string> values;
    std::vector<std::string> additional;
    std::vector<size_t> mask;  // empty: no entry and no finding
    const char* seen;
  };
  const std::vector<Case> cases = {
      // Case-sensitive, untrimmed.
      {{"NA ", "na", "Null", "NONE", " NA", "n/a"}, {}, {}, ""},
      {{"NULL", "null", "None", "x"}, {}, {0, 1, 2}, R"("NULL": 1, "None": 1, "null": 1)"},
      {{"nan", "NaN", "N/A", "-", "x"}, {}, {0, 1, 2, 3}, R"("-": 1, "N/A": 1, "NaN": 1)"},
      // Only the first three texts in byte order are listed.
      {{"NA", "?", "N/A", "-"}, {}, {0, 1, 2, 3}, R"("-": 1, "?": 1, "N/A": 1)"},
      {{"missing", "Missing", "x", "missing"}, {"missing"}, {0, 3}, R"("missing": 2)"},
      // A caller-given text that repeats a built-in is still counted once per row.
      {{"NA", "NA", "y"}, {"NA", "NA"}, {0, 1}, R"("NA": 2)"},
      // Escaped quotes and control characters; combining marks stay as they are.
      {{"a\"b", "t\tab", "e\u0301", "ok"},
       {"a\"b", "t\tab", "e\u0301"},
       {0, 1, 2},
       "\"a\\\"b\": 1, \"e\u0301\": 1, \"t\\tab\": 1"},
      {{"\x7f"}, {"\x7f"}, {0}, R"("\u{7f}": 1)"},
  };
  for (const Case& c : cases) {
    ValidationConfig config;
    config.additional_sentinels = c.additional;
    std::vector<NamedColumn> cols = {{"s", str_col(c.values)}};
    SentinelDetection d = detect_string_sentinels(cols, config);
    // Failure messages are labelled with the case's first cell.
    const std::string label = c.values.front();
    if (c.mask.empty()) {
      EXPECT_TRUE(d.masks.empty()) << label;
      EXPECT_TRUE(d.findings.empty()) << label;
      continue;
    }
    ASSERT_EQ(d.findings.size(), 1u) << label;
    EXPECT_EQ(d.masks.at("s").indices, c.mask) << label;
    const std::string* seen = sample_of(d.findings[0], "sentinels_seen");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen, c.seen) << label;
  }
}

TEST(StringSentinels, BuiltinList) {
  // The empty string counts as a built-in sentinel.
  for (const char* text : {"?", "NA", "N/A", "NULL", "null", "nan", "NaN", "None", "-", ""}) {
    EXPECT_TRUE(is_builtin_sentinel(text)) << text;
  }
  // Near misses in another letter case, with spaces, or doubled must not match.
  for (const char* text : {"na", "Na", "NA ", " ", "n/a", "NAN", "nAn", "Null", "NONE", "none",
                           "--", "??", "_", ".", "NULL ", "Nones"}) {
    EXPECT_FALSE(is_builtin_sentinel(text)) << text;
  }
}

// The categorical and adaptive columns are skipped even though their dictionaries hold NA, and so
// is the Int column; the clean Str column adds nothing.
TEST(StringSentinels, OnlyStrColumnsInFrameOrder) {
  std::vector<NamedColumn> cols = {
      {"z", str_col({"a", "NA", "b"})},
      {"cat", categorical_col({"NA", "b"}, {0, 0, 1})},
      {"dict", adaptive_col<uint8_t>({"NA"}, {0, 0, 0})},
      {"n", int_col({1, 2, 3})},
      {"clean", str_col({"a", "b", "c"})},
      {"a", str_col({"", "", "b"})},
  };
  SentinelDetection d = detect_string_sentinels(cols, ValidationConfig{});
  // Findings follow frame order, z before a, not name order.
  EXPECT_EQ(codes_of(d.findings), (std::vector<std::string>{"E9008", "E9008"}));
  EXPECT_EQ(d.findings[0].column, std::optional<std::string>("z"));
  EXPECT_EQ(d.findings[1].column, std::optional<std::string>("a"));
  // Two of three rows gives 66.7%, since the rate is printed to one decimal.
  EXPECT_EQ(d.findings[1].message,
            "auto-detected 2 string-sentinel value(s) in `a` (66.7% of rows); folded into the "
            "effective null mask");
  ASSERT_EQ(d.masks.size(), 2u);
  EXPECT_EQ(d.masks.at("z").indices, (std::vector<size_t>{1}));
  EXPECT_EQ(d.masks.at("a").indices, (std::vector<size_t>{0, 1}));
}

TEST(StringSentinels, SwitchedOffOrEmptyFrame) {
  ValidationConfig off;
  off.auto_detect_sentinels = false;
  off.additional_sentinels = {"missing"};
  std::vector<NamedColumn> cols = {{"s", str_col({"NA", "missing", ""})}};
  // With auto detection off, even the caller-given additional sentinels are not looked for.
  SentinelDetection d = detect_string_sentinels(cols, off);
  EXPECT_TRUE(d.masks.empty());
  EXPECT_TRUE(d.findings.empty());

  // An empty column list gives an empty result.
  SentinelDetection none = detect_string_sentinels({}, ValidationConfig{});
  EXPECT_TRUE(none.masks.empty());
  EXPECT_TRUE(none.findings.empty());
}

TEST(MergeNullMasks, UnionPerColumnKeepsEverything) {
  // In c, {5} joined with {1, 5} keeps 5 once, and d comes out as {2, 100} in ascending order;
  // keys found in only one map, absent and e, are kept.
  NullMaskMap caller = {{"c", NullMask::from_indices({5})},
                        {"absent", NullMask::from_indices({3})},
                        {"d", NullMask::from_indices({100, 2})}};
  NullMaskMap sentinel = {{"c", NullMask::from_indices({1, 5})},
                          {"e", NullMask::from_indices({0})}};
  NullMaskMap merged = merge_null_mask_maps(caller, std::move(sentinel));
  EXPECT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged.at("c").indices, (std::vector<size_t>{1, 5}));
  EXPECT_EQ(merged.at("absent").indices, (std::vector<size_t>{3}));
  EXPECT_EQ(merged.at("d").indices, (std::vector<size_t>{2, 100}));
  EXPECT_EQ(merged.at("e").indices, (std::vector<size_t>{0}));
  // The caller's map is left as it was.
  EXPECT_EQ(caller.at("c").indices, (std::vector<size_t>{5}));
}

}  // namespace
}  // namespace tarvel_osgrim
