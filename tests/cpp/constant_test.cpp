/*
 * Runs check_constant_columns and check_distinct_ratio over one-column Frame fixtures named c.
 * Each finding's code, severity, message, evidence shape and texts are compared with fixed
 * expectations. The constant check gives E9010, a warning, when a column has one distinct value.
 * It gives E9011, a notice, when its most common value fills at least the near-constant threshold
 * of rows. The ratio check gives E9015 for text-like columns whose distinct count over row count
 * reaches the configured ratio, and settings are changed through the Frame's config before run is
 * called.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds n values whose first top entries are 7 and whose rest equal their own index. With top
// above 7, the top value fills exactly top of n rows: top_share(99, 100) gives 99 sevens and one
// 99.
std::vector<int64_t> top_share(size_t top, size_t n) {
  std::vector<int64_t> v(n, 7);
  for (size_t i = top; i < n; ++i) v[i] = static_cast<int64_t>(i);
  return v;
}

TEST(ConstantColumns, ConstantPerKind) {
  struct Case {
    const char* what;
    Column column;
    std::string code;  // empty: no finding
    // Expected count under the finding's distinct evidence; unused when code is empty.
    uint64_t distinct;
  };
  // Categorical columns count the distinct codes in use here, so codes 0 and 1 pointing at the
  // same text are two values, while unused levels add nothing. Signed zeros are two keys, so a
  // 0.0/-0.0 column sits at a 50% top share and is not near-constant either.
  const std::vector<Case> cases = {
      {"ints", int_col(repeat<int64_t>(3, 100)), "E9010", 1},
      {"all NaN", float_col({kNaN, kNaN, kNaN}), "E9010", 1},
      {"bools", bool_col({1, 1}), "E9010", 1},
      {"datetimes", datetime_col({4, 4}), "E9010", 1},
      {"strs", str_col({"a", "a"}), "E9010", 1},
      {"categorical codes, not texts", categorical_col({"a", "a"}, {0, 1}), "", 0},
      {"categorical with unused levels", categorical_col({"a", "b", "c"}, {1, 1}), "E9010", 1},
      // An adaptive column counts its dictionary, so an unused entry makes it non-constant.
      {"adaptive with one entry", adaptive_col({"x"}, {0, 0}), "E9010", 1},
      {"adaptive with an unused entry", adaptive_col({"x", "y"}, {0, 0}), "E9011", 2},
      {"signed zeros differ", float_col({0.0, -0.0}), "", 0},
  };
  for (const auto& c : cases) {
    const auto out = Frame({{"c", c.column}}).run(check_constant_columns);
    if (c.code.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].code, c.code) << c.what;
    EXPECT_EQ(ev_count(out[0], "distinct"), c.distinct) << c.what;
  }
  // A column without rows gives no finding rather than counting as constant.
  EXPECT_TRUE(Frame({{"c", int_col({})}}).run(check_constant_columns).empty());
}

TEST(ConstantColumns, FindingTexts) {
  const auto constant = Frame({{"c", int_col({1, 1})}}).run(check_constant_columns);
  ASSERT_EQ(constant.size(), 1u);
  EXPECT_EQ(constant[0].severity, Severity::Warning);
  EXPECT_EQ(constant[0].message, "column `c` is constant");
  EXPECT_EQ(constant[0].column, "c");
  EXPECT_EQ(constant[0].sample_size, 2u);
  EXPECT_EQ(evidence_shape(constant[0]), std::vector<std::string>{"count:distinct"});
  EXPECT_EQ(constant[0].assumptions,
            std::vector<std::string>{"constant features carry no predictive signal"});
  EXPECT_EQ(constant[0].suggested_next_checks,
            std::vector<std::string>{"drop the column or check whether the ingest is correct"});

  // 99 of 100 rows hold the top value, which reaches the default threshold exactly, so the finding
  // is E9011 rather than none.
  const auto near = Frame({{"c", int_col(top_share(99, 100))}}).run(check_constant_columns);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].code, "E9011");
  EXPECT_EQ(near[0].severity, Severity::Notice);
  EXPECT_EQ(near[0].message, "column `c` is near-constant: top value occupies 99.0% of rows");
  EXPECT_EQ(near[0].sample_size, 100u);
  EXPECT_EQ(evidence_shape(near[0]),
            (std::vector<std::string>{"ratio:top_freq_ratio", "count:distinct"}));
  // 99/100 is computed as a rounded double that compares equal to the literal 0.99.
  EXPECT_EQ(ev_ratio(near[0], "top_freq_ratio"), 0.99);
  EXPECT_EQ(ev_count(near[0], "distinct"), 2u);
  EXPECT_EQ(near[0].assumptions, std::vector<std::string>{"near-constant threshold 0.99"});
  EXPECT_EQ(near[0].suggested_next_checks,
            (std::vector<std::string>{"consider whether this column carries useful signal",
                                      "examine the rare-value rows manually"}));
}

TEST(ConstantColumns, NearConstantThreshold) {
  struct Case {
    size_t top;
    double threshold;
    std::string message;  // empty: no finding
  };
  // Each pair brackets a threshold from both sides: 98/100 misses 0.99 while 99/100 hits it, and
  // 60/100 hits 0.6 while 59/100 misses, so the comparison is inclusive.
  const std::vector<Case> cases = {
      {98, 0.99, ""},
      {99, 0.99, "column `c` is near-constant: top value occupies 99.0% of rows"},
      {60, 0.6, "column `c` is near-constant: top value occupies 60.0% of rows"},
      {59, 0.6, ""},
  };
  for (const auto& c : cases) {
    Frame f({{"c", int_col(top_share(c.top, 100))}});
    f.config.near_constant_threshold = c.threshold;
    const auto out = f.run(check_constant_columns);
    if (c.message.empty()) {
      EXPECT_TRUE(out.empty()) << c.top;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.top;
    EXPECT_EQ(out[0].message, c.message);
    // The threshold in the assumption text is printed with two decimals, so 0.6 reads 0.60.
    EXPECT_EQ(out[0].assumptions[0],
              "near-constant threshold " + std::string(c.threshold == 0.6 ? "0.60" : "0.99"));
  }
}

TEST(DistinctRatio, TextLikeColumns) {
  // Ten codes alternating 0 and 1, so only two of the eight declared levels appear.
  std::vector<uint32_t> two_of_eight = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  struct Case {
    const char* what;
    Column column;
    std::string message;  // empty: no finding
  };
  // Str counts distinct texts, so 5 of 10 is reported and 4 of 10 is not. Categorical counts its
  // declared levels even if unused, and CategoricalAdaptive counts its dictionary entries, while
  // the numeric, datetime and bool columns here produce no E9015. The percentage in the message is
  // rounded to a whole number.
  const std::vector<Case> cases = {
      {"str at the ratio", str_col({"a", "b", "c", "d", "e", "a", "b", "c", "d", "e"}),
       "column `c` has 5 distinct Str values out of 10 rows (50%)"},
      {"str below", str_col({"a", "b", "c", "d", "a", "b", "c", "d", "a", "b"}), ""},
      {"categorical counts declared levels",
       categorical_col({"a", "b", "c", "d", "e", "f", "g", "h"}, two_of_eight),
       "column `c` has 8 distinct Categorical values out of 10 rows (80%)"},
      {"adaptive counts dictionary entries",
       adaptive_col({"a", "b", "c", "d", "e", "f"}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "column `c` has 6 distinct CategoricalAdaptive values out of 10 rows (60%)"},
      {"ints never", int_col({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ""},
      {"floats never", float_col({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ""},
      {"datetimes never", datetime_col({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ""},
      {"bools never", bool_col({0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), ""},
  };
  for (const auto& c : cases) {
    const auto out = Frame({{"c", c.column}}).run(check_distinct_ratio);
    if (c.message.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    const auto& d = out[0];
    EXPECT_EQ(d.code, "E9015");
    EXPECT_EQ(d.severity, Severity::Notice);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.sample_size, 10u);
    EXPECT_EQ(evidence_shape(d),
              (std::vector<std::string>{"count:n_distinct", "ratio:cardinality_ratio"}));
    EXPECT_EQ(d.assumptions,
              std::vector<std::string>{"high cardinality may indicate IDs leaking as features"});
    EXPECT_EQ(d.suggested_next_checks,
              (std::vector<std::string>{"verify this column is intended to be high-cardinality",
                                        "if not, consider grouping or hashing"}));
  }
}

TEST(DistinctRatio, FrameSizeAndRatioSetting) {
  // Nine rows are too few whatever the ratio.
  EXPECT_TRUE(Frame({{"c", str_col({"a", "b", "c", "d", "e", "f", "g", "h", "i"})}})
                  .run(check_distinct_ratio)
                  .empty());
  std::vector<std::string> v;
  // Thirty texts from i % 20 cover "0" to "19" once and "0" to "9" twice: 20 distinct of 30 rows,
  // a ratio of 0.667 shown as 67%.
  for (int i = 0; i < 30; ++i) v.push_back(std::to_string(i % 20));
  Frame f({{"c", str_col(v)}});
  const auto out = f.run(check_distinct_ratio);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].message, "column `c` has 20 distinct Str values out of 30 rows (67%)");
  // At 0.7 the same 0.667 ratio falls under the setting, so nothing is reported.
  f.config.high_cardinality_ratio = 0.7;
  EXPECT_TRUE(f.run(check_distinct_ratio).empty());
}

}  // namespace
}  // namespace tarvel_osgrim
