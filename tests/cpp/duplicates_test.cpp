/*
 * Tests the byte encoding of single cells and the two checks built on it: whole-row duplicates and
 * duplicate values in a named key column. cell_bytes appends a one-letter type tag and a
 * little-endian payload, so equal bytes mean equal cells, and rows are grouped and ordered by
 * those bytes. Most tests build a Frame from the fixtures and call run with a check. Some build a
 * CheckContext directly so the same frame can be checked with text read directly or through
 * TextDictionaries. reference_duplicates is an ordered-map model that the real check must match on
 * a pseudo-random mixed frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Starts from an empty string, so the result holds only the bytes that cell_bytes appends for this
// one cell.
std::string encode(const Column& c, size_t row) {
  std::string out;
  cell_bytes(c, row, out);
  return out;
}

// Lowest byte first, so 256 gives 00 01 00 00 00 00 00 00; expected payloads below are spelled
// with it.
std::string le64(uint64_t w) {
  std::string out;
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((w >> (8 * b)) & 0xff));
  return out;
}

TEST(CellBytes, Encodings) {
  // Code 7 has no level, so row 2 tests the fallback for an unresolvable code.
  const Column cat = categorical_col({"x", "yy"}, {0, 1, 7});
  // Entry 2 points past the five bytes of the dictionary.
  Column ad = adaptive_col({"x", "yy"}, {0, 1, 5, 2});
  // Row 3 holds code 2, which selects this appended entry; row 2 holds code 5, which has no entry
  // at all.
  std::get<CategoricalAdaptiveColumn>(ad.data).dict.entries.emplace_back(2, 9);
  struct Case {
    const char* what;
    Column column;
    size_t row;
    std::string bytes;
  };
  // Strings and categoricals carry an 8-byte length before their text, and every unresolvable
  // categorical or adaptive cell encodes as zero-length text. Any NaN, including one with its sign
  // bit set, encodes as eight ff bytes, while negative zero keeps its sign bit.
  const std::vector<Case> cases = {
      {"int", int_col({1, -2}), 1, "i" + le64(static_cast<uint64_t>(-2))},
      {"float", float_col({1.5}), 0, "f" + le64(0x3FF8000000000000ULL)},
      {"negative zero", float_col({-0.0}), 0, "f" + le64(0x8000000000000000ULL)},
      {"nan", float_col({-kNaN}), 0, "f" + std::string(8, '\xff')},
      {"str", str_col({"ab"}), 0, "s" + le64(2) + "ab"},
      {"empty str", str_col({""}), 0, "s" + le64(0)},
      {"bool", bool_col({0, 1}), 1, std::string("b\x01", 2)},
      {"categorical", cat, 1, "c" + le64(2) + "yy"},
      {"categorical code without level", cat, 2, "c" + le64(0)},
      {"adaptive", ad, 0, "c" + le64(1) + "x"},
      {"adaptive code outside dictionary", ad, 2, "c" + le64(0)},
      {"adaptive entry outside buffer", ad, 3, "c" + le64(0)},
      {"datetime", datetime_col({7}), 0, "d" + le64(7)},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.column, c.row), c.bytes) << c.what;

  // Categorical and adaptive cells share the tag c and encode only the text, so the same text
  // gives the same key whatever the storage.
  EXPECT_EQ(encode(cat, 0), encode(ad, 0));
  // Only the tag keeps int 1 apart from text "1"; against datetime 1 the payload is identical too.
  EXPECT_NE(encode(int_col({1}), 0), encode(str_col({"1"}), 0));
  EXPECT_NE(encode(int_col({1}), 0), encode(datetime_col({1}), 0));
}

// Three equal rows form one group. It counts as 2 duplicates, its size minus one, and the rate is
// 2 of 4 rows, or 0.5.
TEST(DuplicateRows, ReportsGroupsRateAndExamples) {
  Frame f({{"n", int_col({1, 1, 1, 2})}, {"s", str_col({"a", "a", "a", "b"})}});
  const auto out = f.run(check_duplicate_rows);
  ASSERT_EQ(out.size(), 1u);
  const auto& d = out[0];
  EXPECT_EQ(d.code, "E9003");
  EXPECT_EQ(d.severity, Severity::Error);
  EXPECT_EQ(d.message, "2 duplicate rows across 1 groups");
  // A whole-frame finding names no column and no row range.
  EXPECT_FALSE(d.column.has_value());
  EXPECT_FALSE(d.row_range.has_value());
  EXPECT_EQ(d.sample_size, 4u);
  EXPECT_EQ(evidence_shape(d),
            (std::vector<std::string>{"count:duplicate_rows", "ratio:duplicate_rate",
                                      "sample:sample_row_indices"}));
  EXPECT_EQ(ev_count(d, "duplicate_rows"), 2u);
  EXPECT_EQ(ev_ratio(d, "duplicate_rate"), 0.5);
  EXPECT_EQ(ev_sample(d, "sample_row_indices"), "0,1,2");
  EXPECT_EQ(d.assumptions,
            std::vector<std::string>{"row equality is byte-canonical; NaN equals NaN under this "
                                     "comparison"});
  EXPECT_EQ(d.suggested_next_checks,
            (std::vector<std::string>{
                "decide whether duplicates are erroneous re-ingest or legitimate repeated "
                "observations",
                "consider df.distinct() or grouping with a primary key"}));
}

// dup_rows of 0 means the check must emit nothing.
TEST(DuplicateRows, WhatCountsAsEqual) {
  struct Case {
    const char* what;
    Column column;
    uint64_t dup_rows;  // 0: no finding
  };
  const std::vector<Case> cases = {
      {"every NaN is equal", float_col({kNaN, -kNaN}), 1},
      {"signed zeros differ", float_col({0.0, -0.0}), 0},
      {"categorical codes with equal level text", categorical_col({"x", "x"}, {0, 1}), 1},
      {"codes without a level read as the empty level", categorical_col({"", "a"}, {0, 9}), 1},
      {"adaptive entries with equal text", adaptive_col({"x", "y", "x"}, {0, 2}), 1},
      {"bools", bool_col({1, 1}), 1},
      {"texts differing in trailing space", str_col({"a", "a "}), 0},
      {"datetimes", datetime_col({5, 5}), 1},
      {"ints over the whole range",
       int_col({std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                std::numeric_limits<int64_t>::min()}),
       1},
  };
  for (const auto& c : cases) {
    Frame f({{"c", c.column}});
    const auto out = f.run(check_duplicate_rows);
    if (c.dup_rows == 0) {
      EXPECT_TRUE(out.empty()) << c.what;
    } else {
      ASSERT_EQ(out.size(), 1u) << c.what;
      EXPECT_EQ(ev_count(out[0], "duplicate_rows"), c.dup_rows) << c.what;
    }
  }
}

// Each bound belongs to the higher band: a rate of exactly 0.05 is a Warning and exactly 0.2 is an
// Error, while 1/21, about 0.048, stays a Notice.
TEST(DuplicateRows, SeverityBands) {
  struct Case {
    size_t n_rows;
    Severity severity;
  };
  // One repeated row in n rows: rates 1/21, 1/20 (0.05), 1/6, 1/5 (0.2).
  for (const Case& c : std::vector<Case>{{21, Severity::Notice},
                                         {20, Severity::Warning},
                                         {6, Severity::Warning},
                                         {5, Severity::Error}}) {
    std::vector<int64_t> v(c.n_rows);
    for (size_t i = 0; i < c.n_rows; ++i) v[i] = static_cast<int64_t>(i);
    // Row 1 repeats row 0, so there is exactly one duplicate among otherwise distinct values.
    v[1] = 0;
    Frame f({{"c", int_col(v)}});
    const auto out = f.run(check_duplicate_rows);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, c.severity) << c.n_rows;
  }
}

// Each group gives its first min(k, size) rows in row order, groups follow byte order of their
// keys, and the joined list is cut to k. With k = 4, groups {0,1,2} and {3,4,5} give 0,1,2,3.
TEST(DuplicateRows, ExamplesComeFromTheFirstGroupsInKeyOrder) {
  struct Case {
    const char* what;
    Column column;
    size_t max_examples;
    std::string sample;
  };
  const std::vector<Case> cases = {
      {"k caps the whole sample", int_col({1, 1, 1, 2, 2, 2}), 2, "0,1"},
      {"default k", int_col({1, 1, 1, 2, 2, 2}), 5, "0,1,2,3,4"},
      {"k of zero", int_col({1, 1, 1, 2, 2, 2}), 0, ""},
      {"k caps each group", int_col({1, 1, 1, 2, 2, 2}), 4, "0,1,2,3"},
      // Little-endian bytes: 256 is 00 01 .., 1 is 01 00 .., -1 is ff ff ...
      {"int keys in byte order, not numeric order", int_col({1, 256, 1, 256}), 5, "1,3,0,2"},
      {"negative ints sort last", int_col({-1, -1, 2, 2}), 5, "2,3,0,1"},
      {"shorter texts first", str_col({"aa", "aa", "b", "b"}), 5, "2,3,0,1"},
      {"equal lengths by bytes", str_col({"b", "a", "b", "a"}), 5, "1,3,0,2"},
      {"group of one is no example", int_col({9, 1, 2, 1}), 5, "1,3"},
  };
  for (const auto& c : cases) {
    Frame f({{"c", c.column}});
    f.config.max_examples = c.max_examples;
    const auto out = f.run(check_duplicate_rows);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(ev_sample(out[0], "sample_row_indices"), c.sample) << c.what;
  }
}

// A repeat in column b alone is not enough, because rows must match in every column. Zero rows and
// zero columns give no finding either.
TEST(DuplicateRows, NothingWithoutDuplicatesRowsOrColumns) {
  EXPECT_TRUE(Frame({{"a", int_col({1, 2, 3})}, {"b", int_col({1, 1, 1})}})
                  .run(check_duplicate_rows)
                  .empty());
  EXPECT_TRUE(Frame({{"a", int_col({})}}).run(check_duplicate_rows).empty());
  EXPECT_TRUE(Frame().run(check_duplicate_rows).empty());
}

// The literal grouping: one encoded key per row in an ordered map.
std::pair<std::string, std::string> reference_duplicates(const std::vector<NamedColumn>& cols,
                                                         size_t k) {
  // Takes the row count from the first column, so cols must not be empty.
  const size_t n = cols.front().second.n_rows();
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t r = 0; r < n; ++r) {
    std::string key;
    for (const auto& [name, c] : cols) {
      cell_bytes(c, r, key);
      // Appended after each cell, so a key holds one encoded cell per column in frame order.
      key.push_back('\x1f');
    }
    // std::map orders keys by their bytes, giving the key order the check is expected to use. Rows
    // join their group in ascending order.
    groups[key].push_back(r);
  }
  uint64_t n_groups = 0, dup = 0;
  std::vector<size_t> examples;
  for (const auto& [key, rows] : groups) {
    if (rows.size() < 2) continue;
    ++n_groups;
    // Every row after the first in a group counts as one duplicate.
    dup += rows.size() - 1;
    // The first cap limits each group; the cap at the sample loop then limits the joined list.
    for (size_t i = 0; i < std::min(k, rows.size()); ++i) examples.push_back(rows[i]);
  }
  std::string sample;
  for (size_t i = 0; i < std::min(k, examples.size()); ++i) {
    if (i) sample += ",";
    sample += std::to_string(examples[i]);
  }
  return {std::to_string(dup) + " duplicate rows across " + std::to_string(n_groups) + " groups",
          sample};
}

TEST(DuplicateRows, MatchesLiteralGroupingOnMixedFrame) {
  std::vector<int64_t> a;
  std::vector<double> b;
  std::vector<std::string> s;
  std::vector<uint32_t> codes;
  // A fixed seed and a linear congruential step make the 3000 rows the same on every run.
  uint64_t x = 12345;
  for (size_t i = 0; i < 3000; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // Values come from a few small ranges so many rows repeat. a lies in -3..3; b is NaN, -0.0 or
    // 2..4; s holds 0 to 2 'z's.
    a.push_back(static_cast<int64_t>((x >> 33) % 7) - 3);
    const uint64_t fb = (x >> 40) % 5;
    b.push_back(fb == 0 ? kNaN : fb == 1 ? -0.0 : static_cast<double>(fb));
    s.push_back(std::string((x >> 50) % 3, 'z'));
    // Codes 0 and 2 both read "p", and code 3 has no level, so it reads as empty text.
    codes.push_back(static_cast<uint32_t>((x >> 20) % 4));
  }
  const std::vector<NamedColumn> cols = {{"a", int_col(a)},
                                         {"b", float_col(b)},
                                         {"s", str_col(s)},
                                         {"c", categorical_col({"p", "q", "p"}, codes)}};
  // Texts first too: columns are read cheapest first, but keys order by frame order.
  const std::vector<NamedColumn> reversed(cols.rbegin(), cols.rend());
  // Both column orders must match the model, whose keys always follow the order of the frame
  // given.
  for (const auto* frame : {&cols, &reversed}) {
    const TextDictionaries dictionaries(*frame);
    for (size_t k : {0, 1, 3, 5, 50}) {
      Frame f(*frame);
      f.config.max_examples = k;
      const auto [message, sample] = reference_duplicates(*frame, k);
      // Text cells read directly or through the run's dictionaries.
      for (const TextDictionaries* texts : {(const TextDictionaries*)nullptr, &dictionaries}) {
        // The context is copied from the frame and only its texts pointer is swapped, so both runs
        // see the same data.
        CheckContext ctx = f.ctx();
        ctx.texts = texts;
        std::vector<ValidationFinding> out;
        check_duplicate_rows(ctx, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].message, message);
        EXPECT_EQ(ev_sample(out[0], "sample_row_indices"), sample) << k;
      }
    }
  }
}

// Rows 1 and 3 are ("a",2,0) and rows 0 and 2 are ("b",1,1). The first column decides, so "a" <
// "b" puts 1,3 first, although int 1 (01 ..) would sort before 2 (02 ..).
TEST(DuplicateRows, KeyOrderFollowsFrameOrderWhateverIsReadFirst) {
  // By the text "a" < "b" the group of rows 1 and 3 comes first; by the number it would not.
  Frame f({{"s", str_col({"b", "a", "b", "a", "c"})},
           {"n", int_col({1, 2, 1, 2, 1})},
           {"flag", bool_col({1, 0, 1, 0, 1})}});
  const auto out = f.run(check_duplicate_rows);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ev_sample(out[0], "sample_row_indices"), "1,3,0,2");
}

// Lookup is by exact name: "ID" does not find column "id". sample_size is the frame's row count, 0
// when it has no columns.
TEST(KeyColumn, MissingKey) {
  for (size_t n : {0, 3}) {
    Frame f;
    if (n) f.columns.push_back({"id", int_col({1, 2, 3})});
    std::vector<ValidationFinding> out;
    check_key_column(f.ctx(), "ID", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, "E9005");
    EXPECT_EQ(out[0].severity, Severity::Error);
    EXPECT_EQ(out[0].message, "key column `ID` not found in dataframe");
    EXPECT_EQ(out[0].column, "ID");
    EXPECT_EQ(out[0].sample_size, n);
    EXPECT_TRUE(out[0].evidence.empty());
    EXPECT_TRUE(out[0].assumptions.empty());
    EXPECT_EQ(out[0].suggested_next_checks,
              std::vector<std::string>{"verify the column name and re-run"});
  }
}

// Non-key columns are ignored. Ids 1,1,2,2,2,3 give groups of 2 and 3, so 1 + 2 = 3 duplicates
// across 2 groups. Key equality follows the row encoding: NaNs match and signed zeros do not.
TEST(KeyColumn, DuplicateKeys) {
  struct Case {
    const char* what;
    std::vector<NamedColumn> columns;
    std::string message;  // empty: no finding
  };
  const std::vector<Case> cases = {
      {"distinct keys", {{"id", int_col({1, 2, 3})}}, ""},
      {"repeated keys",
       {{"v", int_col({0, 0, 0, 0, 0, 0})}, {"id", int_col({1, 1, 2, 2, 2, 3})}},
       "key column `id` has 3 duplicate values across 2 groups"},
      {"NaN keys repeat",
       {{"id", float_col({kNaN, kNaN, 0.0, -0.0})}},
       "key column `id` has 1 duplicate values across 1 groups"},
      {"first column of the name is the key",
       {{"id", str_col({"a", "b"})}, {"id", str_col({"a", "a"})}},
       ""},
      {"adaptive key by entry text",
       {{"id", adaptive_col({"k", "k"}, {0, 1})}},
       "key column `id` has 1 duplicate values across 1 groups"},
      {"categorical key by level text",
       {{"id", categorical_col({"k", "k", "j"}, {0, 1, 2})}},
       "key column `id` has 1 duplicate values across 1 groups"},
      {"datetime key",
       {{"id", datetime_col({3, 4, 3, 3})}},
       "key column `id` has 2 duplicate values across 1 groups"},
  };
  for (const auto& c : cases) {
    Frame f(c.columns);
    std::vector<ValidationFinding> out;
    check_key_column(f.ctx(), "id", out);
    // An empty expected message means no finding; a later column with the same name is not read.
    if (c.message.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    const auto& d = out[0];
    EXPECT_EQ(d.code, "E9004");
    EXPECT_EQ(d.severity, Severity::Error);
    EXPECT_EQ(d.message, c.message) << c.what;
    EXPECT_EQ(d.column, "id");
    EXPECT_EQ(d.sample_size, f.ctx().n_rows);
    EXPECT_EQ(evidence_shape(d),
              (std::vector<std::string>{"count:duplicate_keys", "count:duplicate_groups"}));
    EXPECT_EQ(d.assumptions, std::vector<std::string>{"key uniqueness assumed; primary-key "
                                                      "constraint not enforced by tarvel-data"});
    EXPECT_EQ(d.suggested_next_checks,
              std::vector<std::string>{"check ingest pipeline; primary keys should be unique"});
  }
}

}  // namespace
}  // namespace tarvel_osgrim
