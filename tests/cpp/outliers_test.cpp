/*
 * Tests the outlier and sentinel-candidate checks on single-column Frames and reads findings
 * through the fixtures' evidence helpers. Outliers come as an E9040 mild finding followed by an
 * E9041 extreme finding. Each is based on the quartile fences and the MAD of the non-NaN values
 * and needs at least 20 of them. Sentinel candidates are fixed integer, numeric and text values,
 * reported as E9007 when they occur at least three times and make up at least one percent of the
 * rows. Categorical, adaptive, datetime and bool columns take part in neither check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/stats.h"
#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the first vector by value so that it can be extended and returned without touching the
// caller's copy.
std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Returns the first finding with the given code, or nullptr when none matches.
const ValidationFinding* find_code(const std::vector<ValidationFinding>& out,
                                   std::string_view code) {
  for (const auto& f : out) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

// Row numbers in the samples are zero-based, and a sample names at most three extreme rows in row
// order. Mild and extreme counts are disjoint: a value counted as extreme is not also counted as
// mild.
TEST(Outliers, FencesAndModifiedZTogether) {
  struct Case {
    const char* what;
    Column column;
    uint64_t n_mild, n_extreme;
    std::string sample;
    double q1, q3, mad;
  };
  const std::vector<Case> cases = {
      // The mild fence q3 + 1.5 iqr is 36.5: 40 lies beyond it, 35 inside.
      {"tukey fences", float_col(concat(one_to(20), {35, 40, 60, -40, 100, -100})), 1, 4,
       "row22=60,row23=-40,row24=100", 5.25, 17.75, 6.5},
      // MAD 0.5: 4 is mild by z alone; 18 lies beyond the mild fence with z >= 5, so extreme.
      {"modified z", int_col({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 18}),
       1, 7, "row15=5,row16=6,row17=7", 0.0, 5.75, 0.5},
      // The fewest values checked: 20 non-NaN. 30 lies between the fences (29.5, 43.75).
      {"exactly 20 values", float_col(concat(one_to(18), {30, 1000, kNaN})), 1, 1, "row19=1000",
       5.75, 15.25, 5.0},
      // MAD 0 leaves the fences alone.
      {"fences without MAD",
       float_col(concat(std::vector<double>(12, 0.0), concat(one_to(8), {12, 30}))), 1, 1,
       "row21=30", 0.0, 4.75, 0.0},
  };
  for (const auto& c : cases) {
    const auto out = Frame({{"c", c.column}}).run(check_outliers);
    ASSERT_EQ(out.size(), 2u) << c.what;
    EXPECT_EQ(out[0].code, "E9040") << c.what;
    EXPECT_EQ(ev_count(out[0], "n_mild"), c.n_mild) << c.what;
    EXPECT_EQ(ev_range(out[0], "iqr_q1_q3"), std::make_pair(c.q1, c.q3)) << c.what;
    // The IQR is compared exactly, so it must be computed as q3 - q1 from the reported quartiles.
    EXPECT_EQ(ev_metric(out[0], "iqr"), c.q3 - c.q1) << c.what;
    EXPECT_EQ(ev_metric(out[0], "mad"), c.mad) << c.what;
    EXPECT_EQ(out[1].code, "E9041") << c.what;
    EXPECT_EQ(ev_count(out[1], "n_extreme"), c.n_extreme) << c.what;
    EXPECT_EQ(ev_sample(out[1], "sample"), c.sample) << c.what;
    EXPECT_EQ(ev_range(out[1], "iqr_q1_q3"), std::make_pair(c.q1, c.q3)) << c.what;
  }
}

TEST(Outliers, FindingTexts) {
  std::vector<double> v = concat(one_to(20), {40, 60, kNaN});
  const auto out = Frame({{"x", float_col(v)}}).run(check_outliers);
  ASSERT_EQ(out.size(), 2u);
  const auto& mild = out[0];
  EXPECT_EQ(mild.severity, Severity::Notice);
  EXPECT_EQ(mild.message, "column `x` has 1 mild outliers (1.5×IQR or |mod-Z| ≥ 3.5)");
  EXPECT_EQ(mild.column, "x");
  // 20 + 2 non-NaN values. The NaN is excluded from sample_size.
  EXPECT_EQ(mild.sample_size, 22u);  // non-NaN values
  // evidence_shape lists each item as "kind:label", in order. The extreme finding carries no MAD
  // metric.
  EXPECT_EQ(evidence_shape(mild), (std::vector<std::string>{"count:n_mild", "range:iqr_q1_q3",
                                                            "metric:iqr", "metric:mad"}));
  EXPECT_EQ(mild.assumptions,
            (std::vector<std::string>{
                "outliers are flagged by IQR (1.5×) or modified-Z (≥3.5)",
                "not all outliers are errors — check whether they're plausible at source"}));
  EXPECT_EQ(
      mild.suggested_next_checks,
      (std::vector<std::string>{"inspect the sample rows",
                                "decide imputation, clipping, or 'this is a real tail' policy"}));

  const auto& extreme = out[1];
  EXPECT_EQ(extreme.severity, Severity::Warning);
  EXPECT_EQ(extreme.message, "column `x` has 1 extreme outliers (3×IQR or |mod-Z| ≥ 5.0)");
  EXPECT_EQ(extreme.sample_size, 22u);
  EXPECT_EQ(evidence_shape(extreme),
            (std::vector<std::string>{"count:n_extreme", "sample:sample", "range:iqr_q1_q3"}));
  // 40 at row 20 is mild, and 60 at row 21 is extreme.
  EXPECT_EQ(ev_sample(extreme, "sample"), "row21=60");
  EXPECT_EQ(
      extreme.assumptions,
      std::vector<std::string>{
          "extreme outliers usually indicate sensor errors, sentinel values, or unit-mix-ups"});
  EXPECT_EQ(extreme.suggested_next_checks,
            (std::vector<std::string>{
                "verify physical plausibility (e.g. age = 999, temperature = -9999)",
                "consider declaring sentinel values as nulls via NullMask"}));
}

std::vector<uint32_t> concat_codes(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Outliers, SkippedColumns) {
  // Nineteen 10s and one 1000. Both spread measures are 0, so the outlier at 1000 is not flagged.
  std::vector<double> tens(19, 10.0);
  tens.push_back(1000.0);
  std::vector<int64_t> spread_dates;
  // Row 0 is a huge timestamp that would be an outlier if datetimes were checked.
  for (int i = 0; i < 30; ++i) spread_dates.push_back(i == 0 ? 1'000'000 : i);
  struct Case {
    const char* what;
    Column column;
  };
  const std::vector<Case> cases = {
      {"values within every fence", float_col(one_to(20))},
      {"no spread: iqr and MAD both 0", float_col(tens)},
      {"fewer than 20 non-NaN values", float_col(concat(one_to(18), {1000, kNaN, kNaN, kNaN}))},
      {"datetimes take no part", datetime_col(spread_dates)},
      {"text takes no part", str_col(std::vector<std::string>(25, "x"))},
      {"categorical takes no part",
       categorical_col({"a", "b"}, concat_codes(std::vector<uint32_t>(24, 0), {1}))},
      {"adaptive takes no part", adaptive_col({"a", "b"}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Frame({{"c", c.column}}).run(check_outliers).empty()) << c.what;
  }
}

// MAD evidence equals the median of the absolute deviations taken literally.
TEST(Outliers, MadMatchesLiteralDefinition) {
  // Fixed seed, so the generated data is the same on every run.
  uint64_t x = 99;
  for (size_t n : {21, 22, 57, 200}) {
    std::vector<double> v;
    for (size_t i = 0; i < n; ++i) {
      // A 64-bit linear congruential step. Unsigned overflow wraps by definition.
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 53 bits of the state, divided by the constant, give u in [0, 1).
      const double u = static_cast<double>(x >> 11) / 9007199254740992.0;
      // Every seventh value is heavy-tailed, 10·50^u in [10, 500). The rest are integers in [-8,
      // 12], which keeps the MAD nonzero and forces an extreme finding.
      v.push_back(i % 7 == 0 ? std::pow(50.0, u) * 10 : std::round(u * 20) - 8);
    }
    // +inf, -0.0 and NaN test edge values. The infinite deviation stays in dev, while NaN is left
    // out of it.
    v.push_back(kInf);
    v.push_back(-0.0);
    v.push_back(kNaN);
    const double median = *quantile_f64(v, 0.5);
    std::vector<double> dev;
    for (double d : v) {
      if (!std::isnan(d)) dev.push_back(std::fabs(d - median));
    }
    const auto out = Frame({{"c", float_col(v)}}).run(check_outliers);
    const ValidationFinding* mild = find_code(out, "E9040");
    const ValidationFinding* extreme = find_code(out, "E9041");
    ASSERT_NE(extreme, nullptr) << n;
    ASSERT_NE(mild, nullptr) << n;
    // Exact equality: the reported MAD must be the median of |v - median| with no scaling factor.
    EXPECT_EQ(ev_metric(*mild, "mad"), *quantile_f64(dev, 0.5)) << n;
    EXPECT_EQ(ev_range(*extreme, "iqr_q1_q3"),
              std::make_pair(*quantile_f64(v, 0.25), *quantile_f64(v, 0.75)));
  }
}

TEST(SentinelCandidates, FindingTexts) {
  std::vector<int64_t> v(100, 5);
  // 3 of 100 gives a rate of 0.03, printed with one decimal as "3.0%".
  v[3] = v[50] = v[99] = -999;
  const auto out = Frame({{"c", int_col(v)}}).run(check_sentinel_candidates);
  ASSERT_EQ(out.size(), 1u);
  const auto& d = out[0];
  EXPECT_EQ(d.code, "E9007");
  EXPECT_EQ(d.severity, Severity::Info);
  EXPECT_EQ(d.message,
            "column `c` has 3 occurrences of -999 (3.0%); may be a sentinel missing value");
  EXPECT_EQ(d.column, "c");
  EXPECT_EQ(d.sample_size, 100u);
  EXPECT_EQ(evidence_shape(d), (std::vector<std::string>{"count:occurrences", "ratio:rate",
                                                         "sample:sentinel", "sample:kind"}));
  EXPECT_EQ(ev_ratio(d, "rate"), 0.03);
  EXPECT_EQ(ev_sample(d, "sentinel"), "-999");
  EXPECT_EQ(ev_sample(d, "kind"), "integer");
  EXPECT_EQ(d.assumptions,
            (std::vector<std::string>{
                "sentinel detection is heuristic — `-1` may be real data in a delta column",
                "Osgrim only surfaces candidates; the user decides whether to treat as null"}));
  EXPECT_EQ(d.suggested_next_checks,
            (std::vector<std::string>{
                "if this is missing, declare it via NullMask::from_indices(...) in v0.2+",
                "or filter / impute at source"}));
}

// "sentinel=kind" of every finding, in order.
std::vector<std::string> sentinels(const std::vector<ValidationFinding>& out) {
  std::vector<std::string> v;
  for (const auto& f : out) v.push_back(ev_sample(f, "sentinel") + "=" + ev_sample(f, "kind"));
  return v;
}

// Pads with zeros, which are never a candidate, up to n rows.
std::vector<int64_t> padded_ints(std::vector<int64_t> cells, size_t n) {
  cells.resize(n, 0);
  return cells;
}

TEST(SentinelCandidates, CandidatesPerKind) {
  auto pad_str = [](std::vector<std::string> cells, size_t n) {
    cells.resize(n, "ok");
    return cells;
  };
  auto pad_float = [](std::vector<double> cells, size_t n) {
    cells.resize(n, 0.5);
    return cells;
  };
  std::vector<int64_t> all_six;
  // Each of the six integer candidates appears 3 times, and zeros fill up to 100 rows, so each
  // rate is 0.03.
  for (int64_t c : {-1, -99, -999, -9999, 999, 9999}) all_six.insert(all_six.end(), 3, c);
  all_six.resize(100, 0);
  struct Case {
    const char* what;
    Column column;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {"two occurrences are too few", int_col(padded_ints({-999, -999}, 100)), {}},
      {"share below 0.01", str_col(pad_str({"unknown", "unknown", "unknown"}, 400)), {}},
      {"case variants are separate candidates",
       str_col(pad_str({"Unknown", "unknown", "Unknown", "unknown", "Unknown", "unknown"}, 100)),
       {"\"unknown\"=string", "\"Unknown\"=string"}},
      {"empty text is quoted",
       str_col(pad_str({"", "", "", "NA", "NA", "NA", "N/A"}, 100)),
       {"\"\"=string", "\"NA\"=string"}},
      {"text compared byte for byte",
       str_col(pad_str({"null ", " null", "Null", "Null", "Null"}, 100)),
       {"\"Null\"=string"}},
      {"float candidates by tolerance",
       float_col(
           pad_float({-1.0, -1.0 + 1e-13, -1.0, -1.5, -1.5, -1.5, kNaN, 9999, 9999, 9999}, 100)),
       {"-1=numeric", "9999=numeric"}},
      {"every integer candidate in list order",
       int_col(all_six),
       {"-1=integer", "-99=integer", "-999=integer", "-9999=integer", "999=integer",
        "9999=integer"}},
      {"categorical takes no part", categorical_col({"NA"}, std::vector<uint32_t>(10, 0)), {}},
      {"adaptive takes no part", adaptive_col({"NA"}, std::vector<uint8_t>(10, 0)), {}},
      {"datetime takes no part", datetime_col(std::vector<int64_t>(10, -1)), {}},
      {"bool takes no part", bool_col(std::vector<uint8_t>(10, 1)), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sentinels(Frame({{"c", c.column}}).run(check_sentinel_candidates)), c.expect)
        << c.what;
  }
  // A zero-row text column yields no candidates.
  EXPECT_TRUE(Frame({{"c", str_col({})}}).run(check_sentinel_candidates).empty());
}

TEST(SentinelCandidates, MessageShowsQuotedTextAndOneDecimal) {
  std::vector<std::string> v(7, "x");
  v[0] = v[1] = v[2] = "?";
  const auto out = Frame({{"s", str_col(v)}}).run(check_sentinel_candidates);
  ASSERT_EQ(out.size(), 1u);
  // 3 / 7 ≈ 42.857 rounds to "42.9%". Text sentinels appear quoted in the message.
  EXPECT_EQ(out[0].message,
            "column `s` has 3 occurrences of \"?\" (42.9%); may be a sentinel missing value");
}

}  // namespace
}  // namespace tarvel_osgrim
