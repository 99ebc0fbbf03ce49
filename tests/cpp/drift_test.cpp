/*
 * Tests drift::compare, which matches columns between a train and a test frame by name and returns
 * a report with row counts, shared and one-sided column lists, and findings in canonical order.
 * Each shared pair takes a numeric path (mean E9030, spread E9031, range E9032, missingness E9035,
 * KS and Wasserstein E9039) or a categorical path (TVD E9034, cardinality jump E9018, entropy
 * E9019). E9036 flags a small test set and E9037/E9038 one-sided columns. The tests also cover
 * numeric_summary, category_entropy_shift_finding and the compact JSON from
 * emit_induction_risk_json.
 */
#include "tarvel/drift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;
using drift::compare;
using drift::DriftConfig;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Repeats levels round-robin until there are n texts; levels must be non-empty, since the index is
// taken modulo its size.
std::vector<std::string> cycle(const std::vector<std::string>& levels, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(levels[i % levels.size()]);
  return out;
}

// `count` copies of each text, texts in order.
std::vector<std::string> counted(const std::vector<std::pair<std::string, size_t>>& runs) {
  std::vector<std::string> out;
  for (const auto& [text, count] : runs) out.insert(out.end(), count, text);
  return out;
}

// Turns the small-sample check off so tests with few rows see only the findings they aim at.
DriftConfig no_small_sample() {
  DriftConfig c;
  c.small_sample_threshold = 0;
  return c;
}

// Returns the single finding with that code and records a failure when there is not exactly one.
// When none exists it hands back a default static finding, so the caller's field checks fail
// instead of reading out of range.
const ValidationFinding& only(const std::vector<ValidationFinding>& fs, std::string_view code) {
  const auto found = with_code(fs, code);
  EXPECT_EQ(found.size(), 1u) << code;
  static const ValidationFinding none;
  return found.empty() ? none : *found.front();
}

TEST(DriftCompare, IdenticalFramesGiveNothingButASmallSampleWarning) {
  // Infinities make the compensated mean NaN; a NaN shift must report nothing.
  std::vector<double> inf_first = {kInf};
  // inf_first is one infinity then 39 ones; mixed pads its six leading values, both infinities and
  // a NaN among them, with 3.0 to 40 rows.
  inf_first.resize(40, 1.0);
  std::vector<double> mixed = {1.0, 1.0, kInf, -kInf, 2.0, kNaN};
  mixed.resize(40, 3.0);
  const std::vector<NamedColumn> frame = {
      {"f", float_col(one_to(40))},
      {"inf_first", float_col(inf_first)},
      {"mixed", float_col(mixed)},
      {"s", str_col(cycle({"a", "b", "c", "d"}, 40))},
      {"b", bool_col(std::vector<uint8_t>(40, 1))},
  };
  // A frame compared with itself at 40 rows, above the default small-sample threshold of 30, must
  // yield no finding on any path.
  const auto report = compare(frame, frame, DriftConfig{});
  EXPECT_TRUE(report.findings.empty()) << ::testing::PrintToString(codes_of(report.findings));

  std::vector<NamedColumn> small = {{"f", float_col({kInf, 1.0, 1.0})}};
  // Three rows fall under that threshold, so E9036 alone appears; it names no column, and its
  // sample size 6 adds train and test rows.
  const auto small_report = compare(small, small, DriftConfig{});
  ASSERT_EQ(codes_of(small_report.findings), std::vector<std::string>{"E9036"});
  const ValidationFinding& f = small_report.findings[0];
  EXPECT_EQ(f.message,
            "test set has only 3 rows (threshold 30) \u2014 drift estimates have low power");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_FALSE(f.column.has_value());
  EXPECT_EQ(evidence_shape(f), (std::vector<std::string>{"count:n_test", "count:n_train"}));
  EXPECT_EQ(f.sample_size, 6u);
  EXPECT_EQ(f.assumptions,
            std::vector<std::string>{"small samples make distribution comparisons unreliable"});
  EXPECT_EQ(
      f.suggested_next_checks,
      std::vector<std::string>{"collect more test data before relying on these drift scores"});
}

TEST(DriftCompare, OneSidedColumnsAndRowCounts) {
  std::vector<NamedColumn> train = {
      {"zeta", int_col({1, 2})}, {"alpha", int_col({1, 2})}, {"both", datetime_col({1, 2})}};
  std::vector<NamedColumn> test = {{"both", datetime_col({1, 2, 3})},
                                   {"beta", str_col({"a", "b", "c"})}};
  // "both" is the only shared column and is datetime, which is skipped, so findings come only from
  // the row count and the one-sided columns.
  const auto report = compare(train, test, DriftConfig{});
  EXPECT_EQ(report.n_train, 2u);
  EXPECT_EQ(report.n_test, 3u);
  EXPECT_EQ(report.shared_columns, std::vector<std::string>{"both"});
  // One-sided lists are sorted by bytes, not kept in frame order.
  EXPECT_EQ(report.train_only_columns, (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(report.test_only_columns, std::vector<std::string>{"beta"});
  // Warnings before errors; E9037 before E9038; columns by bytes.
  ASSERT_EQ(codes_of(report.findings),
            (std::vector<std::string>{"E9036", "E9037", "E9037", "E9038"}));
  EXPECT_EQ(report.findings[1].message, "column `alpha` is in train but missing from test");
  EXPECT_EQ(report.findings[2].message, "column `zeta` is in train but missing from test");
  EXPECT_EQ(report.findings[3].message, "column `beta` is in test but missing from train");
  // A one-sided finding's sample size is the sum of train and test rows, 2 + 3.
  EXPECT_EQ(report.findings[3].sample_size, 5u);
  EXPECT_TRUE(report.findings[3].evidence.empty());
  EXPECT_TRUE(report.findings[3].assumptions.empty());

  // An empty test frame: zero rows, every training column missing from it.
  const auto empty = compare(train, {}, DriftConfig{});
  EXPECT_EQ(empty.n_test, 0u);
  // Against an empty test frame the three training columns, "both" included, are each reported
  // missing.
  EXPECT_EQ(codes_of(empty.findings),
            (std::vector<std::string>{"E9036", "E9037", "E9037", "E9037"}));
}

TEST(DriftCompare, KindPairsChooseThePath) {
  struct Case {
    const char* name;
    Column train;
    Column test;
    std::vector<std::string> codes;
  };
  const std::vector<int64_t> ints = {1, 2, 3, 4};
  // Int and float pair as numeric: test values 11 to 14 widen the range and shift mean and
  // distribution but not spread. Bool pairs as levels true and false, giving a full TVD. In the
  // last case both sides read "a", "a", "", "", since code 7 reads as empty text, so the
  // distributions match.
  const std::vector<Case> cases = {
      {"int vs float is numeric",
       int_col(ints),
       float_col({11, 12, 13, 14}),
       {"E9032", "E9030", "E9039"}},
      {"int vs str is skipped", int_col(ints), str_col({"9", "9", "9", "9"}), {}},
      {"datetime is skipped", datetime_col(ints), datetime_col({9, 9, 9, 9}), {}},
      {"adaptive is skipped",
       adaptive_col<uint8_t>({"a", "b"}, {0, 0, 0, 0}),
       adaptive_col<uint8_t>({"a", "b"}, {1, 1, 1, 1}),
       {}},
      {"str vs categorical is skipped",
       str_col({"a", "a", "a", "a"}),
       categorical_col({"b"}, {0, 0, 0, 0}),
       {}},
      {"bool as true/false", bool_col({1, 1, 1, 1}), bool_col({0, 0, 0, 0}), {"E9034"}},
      // An out-of-range code reads as the empty text, a level like any other.
      {"categorical codes as levels",
       categorical_col({"a", ""}, {0, 0, 1, 1}),
       categorical_col({"a"}, {0, 0, 7, 7}),
       {}},
  };
  for (const Case& c : cases) {
    const auto report = compare({{"x", c.train}}, {{"x", c.test}}, no_small_sample());
    EXPECT_EQ(codes_of(report.findings), c.codes) << c.name;
  }
}

TEST(DriftCompare, DuplicateNamesKeepTheFirstColumn) {
  const std::vector<NamedColumn> train = {{"x", float_col(one_to(40))},
                                          {"x", str_col(cycle({"q"}, 40))}};
  const std::vector<NamedColumn> test = {{"x", float_col(one_to(40))}};
  // Only the first column named x, the float one, is compared; it matches its test counterpart, so
  // nothing is reported and x is listed once.
  const auto report = compare(train, test, DriftConfig{});
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(report.shared_columns, std::vector<std::string>{"x"});
}

TEST(DriftNumeric, MeanShiftFromZeroIsCappedAtAMillion) {
  std::vector<NamedColumn> train = {{"x", float_col({-1, 1, -1, 1})}};
  std::vector<NamedColumn> test = {{"x", float_col({0, 1, 0, 1})}};
  // Train mean is 0 and test mean 0.5. The relative shift is taken against the training mean, so
  // here it is capped at 1e6 and becomes an error.
  const auto report = compare(train, test, no_small_sample());
  const ValidationFinding& f = only(report.findings, "E9030");
  EXPECT_EQ(f.severity, Severity::Error);
  EXPECT_EQ(f.message,
            "mean of `x` shifted: train=0.000000, test=0.500000 (relative shift 1000000.0000)");
  EXPECT_EQ(ev_metric(f, "relative_shift"), 1e6);
  EXPECT_EQ(evidence_shape(f), (std::vector<std::string>{"metric:train_mean", "metric:test_mean",
                                                         "metric:relative_shift"}));
  // Sample size counts the rows of both sides, 4 + 4.
  EXPECT_EQ(f.sample_size, 8u);
  EXPECT_EQ(f.suggested_next_checks,
            (std::vector<std::string>{"inspect distribution shape with a histogram or kde",
                                      "if shift is intended (calibration), document it"}));

  const ValidationFinding& s = only(report.findings, "E9031");
  // Both spreads are population standard deviations: ±1 gives 1, and values 0 and 1 give 0.5, a
  // relative shift of |0.5 - 1| / 1.
  EXPECT_EQ(s.message, "std of `x` shifted: train=1.000000, test=0.500000 (relative shift 0.5000)");
}

TEST(DriftNumeric, MeanShiftSeverityBands) {
  struct Case {
    double test_mean;
    std::vector<std::string> codes;
  };
  // Training mean 10; shifts of 5%, 10% (warn), 30% (error).
  for (const Case& c : std::vector<Case>{{10.5, {}}, {11.0, {"E9030"}}, {13.0, {"E9030"}}}) {
    // The 0.1 shift is reported as a warning, so the warning band is inclusive.
    const auto report = compare({{"x", float_col({10, 10})}},
                                {{"x", float_col({c.test_mean, c.test_mean})}}, no_small_sample());
    const auto found = with_code(report.findings, "E9030");
    ASSERT_EQ(found.size(), c.codes.size()) << c.test_mean;
    if (!found.empty()) {
      EXPECT_EQ(found[0]->severity, c.test_mean == 13.0 ? Severity::Error : Severity::Warning);
    }
  }
}

TEST(DriftNumeric, BothMeansNearZeroSkipsMeanSpreadAndRange) {
  // Means 1e-10 and 0, spreads 0 and 1000, ranges far apart.
  std::vector<NamedColumn> train = {{"x", float_col(std::vector<double>(40, 1e-10))}};
  std::vector<double> wide;
  for (int i = 0; i < 20; ++i) {
    wide.push_back(-1000);
    wide.push_back(1000);
  }
  std::vector<NamedColumn> test = {{"x", float_col(wide)}};
  // Means 1e-10 and 0 both count as near zero under the default threshold, so mean, spread and
  // range checks are skipped and only the distribution shift remains.
  const auto report = compare(train, test, DriftConfig{});
  EXPECT_EQ(codes_of(report.findings), std::vector<std::string>{"E9039"});

  // With the threshold at 0 nothing counts as near zero.
  DriftConfig off;
  off.mean_shift_near_zero_threshold = 0;
  EXPECT_EQ(with_code(compare(train, test, off).findings, "E9032").size(), 1u);
}

TEST(DriftNumeric, RangeAndMissingness) {
  std::vector<NamedColumn> train = {{"x", float_col({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}};
  std::vector<NamedColumn> test = {{"x", float_col({0.5, 2, 3, 4, 5, 6, 7, 8, 9, kNaN})}};
  // Test minimum 0.5 lies below the training minimum 1, so the range counts as widened even though
  // the test maximum 9 is lower. One NaN in ten gives a missing rate of 0.1.
  const auto report = compare(train, test, no_small_sample());
  const ValidationFinding& r = only(report.findings, "E9032");
  EXPECT_EQ(r.severity, Severity::Notice);
  EXPECT_EQ(r.message, "range of `x` widened: train=[1.000, 10.000], test=[0.500, 9.000]");
  EXPECT_EQ(ev_range(r, "test_range"), std::make_pair(0.5, 9.0));
  const ValidationFinding& m = only(report.findings, "E9035");
  EXPECT_EQ(m.message, "missingness rate of `x` shifted: train=0.000, test=0.100");
  EXPECT_EQ(evidence_shape(m),
            (std::vector<std::string>{"ratio:train_missing_rate", "ratio:test_missing_rate"}));

  // Infinite bounds print as inf and -inf.
  const auto infinite =
      compare(train, {{"x", float_col({-kInf, 2, 3, 4, 5, 6, 7, 8, 9, kInf})}}, no_small_sample());
  EXPECT_EQ(only(infinite.findings, "E9032").message,
            "range of `x` widened: train=[1.000, 10.000], test=[-inf, inf]");

  // A narrower test range reports nothing.
  const auto narrower =
      compare(train, {{"x", float_col({2, 2, 3, 4, 5, 6, 7, 8, 9, 9})}}, no_small_sample());
  EXPECT_TRUE(with_code(narrower.findings, "E9032").empty());
}

TEST(DriftNumeric, TooFewValidValuesSkipOnlyTheDistributionShift) {
  std::vector<NamedColumn> train = {{"x", float_col({1, 2, 3, 4})}};
  // One valid test value still drives range, spread, missingness and mean findings but is too few
  // for E9039; the order follows canonical sorting.
  const auto single =
      compare(train, {{"x", float_col({100, kNaN, kNaN, kNaN})}}, no_small_sample());
  EXPECT_EQ(codes_of(single.findings),
            (std::vector<std::string>{"E9032", "E9031", "E9035", "E9030"}));

  // With no valid test values only missingness is reported, at a rate of 1.0.
  const auto all_nan = compare(train, {{"x", float_col({kNaN, kNaN})}}, no_small_sample());
  EXPECT_EQ(codes_of(all_nan.findings), std::vector<std::string>{"E9035"});
  EXPECT_EQ(ev_ratio(all_nan.findings[0], "test_missing_rate"), 1.0);
}

TEST(DriftNumeric, KolmogorovSmirnovAndWasserstein) {
  struct Case {
    const char* name;
    std::vector<double> a;
    std::vector<double> b;
    double d;
    double w1;
    const char* shown;
  };
  // D is the largest gap between the two empirical CDFs and W1 the area between them. {0, 1}
  // against {0, 0, 0, 2} differs by 0.25 on [0, 1) and on [1, 2), so D = 0.25 and W1 = 0.5. With
  // signed zeros, D treats -0.0 as below 0.0 and gives 1, while W1 sees equal values and gives 0.
  const std::vector<Case> cases = {
      {"shift by two", {1, 2, 3, 4}, {3, 4, 5, 6}, 0.5, 2.0, "(KS D = 0.5000, W1 = 2.0000)"},
      {"unequal sizes", {0, 1}, {0, 0, 0, 2}, 0.25, 0.5, "(KS D = 0.2500, W1 = 0.5000)"},
      // Total order for D, ordinary comparison for W1.
      {"signed zeros", {-0.0, -0.0}, {0.0, 0.0}, 1.0, 0.0, "(KS D = 1.0000, W1 = 0.0000)"},
      {"NaN dropped",
       {1, kNaN, 2},
       {1, 2, kNaN, kNaN, 3},
       1.0 / 3,
       0.5,
       "(KS D = 0.3333, W1 = 0.5000)"},
  };
  for (const Case& c : cases) {
    const auto report =
        compare({{"x", float_col(c.a)}}, {{"x", float_col(c.b)}}, no_small_sample());
    const ValidationFinding& f = only(report.findings, "E9039");
    EXPECT_DOUBLE_EQ(ev_metric(f, "ks_d"), c.d) << c.name;
    EXPECT_DOUBLE_EQ(ev_metric(f, "wasserstein_1"), c.w1) << c.name;
    EXPECT_EQ(f.message, std::string("numeric distribution shift in `x` ") + c.shown) << c.name;
    EXPECT_EQ(f.severity, Severity::Error) << c.name;
  }

  // Valid counts leave out NaN, and the sample size 5 is 2 + 3 valid values rather than all eight
  // rows.
  const auto report = compare({{"x", float_col({1, kNaN, 2})}},
                              {{"x", float_col({1, 2, kNaN, kNaN, 3})}}, no_small_sample());
  const ValidationFinding& f = only(report.findings, "E9039");
  EXPECT_EQ(ev_count(f, "n_train_valid"), 2u);
  EXPECT_EQ(ev_count(f, "n_test_valid"), 3u);
  EXPECT_EQ(f.sample_size, 5u);
  EXPECT_EQ(f.assumptions.back(), "thresholds: warn \u2265 0.10, error \u2265 0.20");
  EXPECT_EQ(f.assumptions[1],
            "Wasserstein\u2081 has the same units as the values (not unit-free like KS)");
}

TEST(DriftNumeric, KolmogorovSmirnovSeverityBands) {
  // Ten values against ten with k of them moved past the maximum: D = k / 10.
  for (int k : {0, 1, 2}) {
    std::vector<double> b = one_to(10);
    for (int i = 0; i < k; ++i) b[static_cast<size_t>(i)] = 100 + i;
    DriftConfig c = no_small_sample();
    // Infinite mean and spread thresholds silence those checks, so only E9039 depends on k. D =
    // 0.1 warns at the default 0.10, and D = 0.2 is an error at 0.20.
    c.mean_shift_warn = c.mean_shift_error = c.std_shift_warn = kInf;
    const auto report = compare({{"x", float_col(one_to(10))}}, {{"x", float_col(b)}}, c);
    const auto found = with_code(report.findings, "E9039");
    ASSERT_EQ(found.size(), k == 0 ? 0u : 1u) << k;
    if (k > 0) EXPECT_EQ(found[0]->severity, k == 1 ? Severity::Warning : Severity::Error);
  }
}

TEST(DriftNumeric, Summary) {
  // Four rows with one NaN leave three valid values 2, 4, 0, with mean 2 and population variance
  // (0 + 4 + 4) / 3.
  const auto s = drift::numeric_summary(float_col({2, kNaN, 4, 0}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->len, 4u);
  EXPECT_EQ(s->n_valid, 3u);
  EXPECT_EQ(s->n_missing, 1u);
  EXPECT_EQ(*s->min, 0);
  EXPECT_EQ(*s->max, 4);
  EXPECT_EQ(*s->mean, 2);
  EXPECT_DOUBLE_EQ(*s->variance, 8.0 / 3);
  EXPECT_DOUBLE_EQ(*s->std, std::sqrt(8.0 / 3));

  // Int columns are summarised like floats, and text and bool columns give no summary. An all-NaN
  // float column gives a summary with no statistics.
  const auto ints = drift::numeric_summary(int_col({-3, 3}));
  ASSERT_TRUE(ints.has_value());
  EXPECT_EQ(*ints->mean, 0);
  EXPECT_EQ(ints->n_missing, 0u);

  const auto none = drift::numeric_summary(float_col({kNaN}));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->mean.has_value());
  EXPECT_FALSE(none->min.has_value());
  EXPECT_EQ(none->n_missing, 1u);

  EXPECT_FALSE(drift::numeric_summary(str_col({"1"})).has_value());
  EXPECT_FALSE(drift::numeric_summary(bool_col({1})).has_value());
}

TEST(DriftCategorical, NewLevelUnderTheThresholdIsANotice) {
  const std::vector<NamedColumn> train = {{"c", str_col(counted({{"a", 50}, {"b", 50}}))}};
  const std::vector<NamedColumn> test = {
      {"c", str_col(counted({{"a", 50}, {"b", 45}, {"new", 5}}))}};
  // TVD is half the summed share differences, (0 + 0.05 + 0.05) / 2 = 0.05, under the warning
  // band, yet the new level still yields a notice. Sample size 200 counts both sides.
  const auto report = compare(train, test, DriftConfig{});
  ASSERT_EQ(codes_of(report.findings), std::vector<std::string>{"E9034"});
  const ValidationFinding& f = report.findings[0];
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message,
            "categorical distribution shift in `c` (TVD = 0.0500, 1 new levels in test)");
  EXPECT_EQ(evidence_shape(f), (std::vector<std::string>{"metric:tvd", "count:new_levels_in_test",
                                                         "count:new_levels_in_train"}));
  EXPECT_EQ(ev_count(f, "new_levels_in_train"), 0u);
  EXPECT_EQ(f.sample_size, 200u);
}

TEST(DriftCategorical, EmptyTrainingSideLeavesOnlyTheNewLevelNotice) {
  // Shares of 0/0 make the TVD NaN; the new levels still raise a notice.
  const auto report =
      compare({{"c", str_col({})}}, {{"c", str_col({"a", "b", "b"})}}, no_small_sample());
  ASSERT_EQ(codes_of(report.findings), std::vector<std::string>{"E9034"});
  EXPECT_EQ(report.findings[0].severity, Severity::Notice);
  EXPECT_EQ(report.findings[0].message,
            "categorical distribution shift in `c` (TVD = NaN, 2 new levels in test)");
}

TEST(DriftCategorical, TotalVariationBands) {
  struct Case {
    size_t moved;  // of 100 rows, how many move from "a" to "b"
    bool reported;
    Severity severity;
  };
  for (const Case& c : std::vector<Case>{{5, false, Severity::Info},
                                         {15, true, Severity::Warning},
                                         {25, true, Severity::Error}}) {
    const std::vector<NamedColumn> train = {{"c", str_col(counted({{"a", 50}, {"b", 50}}))}};
    // Moving 5, 15 or 25 of 100 rows gives a TVD of 0.05, 0.15 or 0.25: nothing, a warning and an
    // error under the defaults.
    const std::vector<NamedColumn> test = {
        {"c", str_col(counted({{"a", 50 - c.moved}, {"b", 50 + c.moved}}))}};
    const auto report = compare(train, test, DriftConfig{});
    const auto found = with_code(report.findings, "E9034");
    ASSERT_EQ(found.size(), c.reported ? 1u : 0u) << c.moved;
    if (c.reported) EXPECT_EQ(found[0]->severity, c.severity) << c.moved;
  }
}

TEST(DriftCategorical, CardinalityJumpAtOneAndTwoTimesTheRatio) {
  struct Case {
    size_t test_distinct;
    bool reported;
    Severity severity;
  };
  const std::vector<std::string> levels = {"a", "b", "c", "d", "e", "f",
                                           "g", "h", "i", "j", "k", "l"};
  for (const Case& c : std::vector<Case>{{5, false, Severity::Info},
                                         {6, true, Severity::Notice},
                                         {11, true, Severity::Notice},
                                         {12, true, Severity::Warning}}) {
    // Three training levels face 5, 6, 11 and 12 test levels, ratios 1.67, 2, 3.67 and 4. So a
    // notice starts at twice the training count and a warning at four times, and the new
    // categories are the test levels past a, b and c.
    const std::vector<NamedColumn> train = {{"c", str_col(cycle({"a", "b", "c"}, 36))}};
    const std::vector<std::string> test_levels(levels.begin(), levels.begin() + c.test_distinct);
    const std::vector<NamedColumn> test = {{"c", str_col(cycle(test_levels, 36))}};
    const auto report = compare(train, test, DriftConfig{});
    const auto found = with_code(report.findings, "E9018");
    ASSERT_EQ(found.size(), c.reported ? 1u : 0u) << c.test_distinct;
    if (!c.reported) continue;
    EXPECT_EQ(found[0]->severity, c.severity) << c.test_distinct;
    EXPECT_EQ(ev_count(*found[0], "n_new_categories"), c.test_distinct - 3);
  }
  const std::vector<NamedColumn> train = {{"c", str_col(cycle({"a", "b", "c"}, 36))}};
  const std::vector<NamedColumn> test = {{"c", str_col(cycle(levels, 36))}};
  const auto report = compare(train, test, DriftConfig{});
  const ValidationFinding& f = only(report.findings, "E9018");
  EXPECT_EQ(
      f.message,
      "category cardinality of `c` jumped: train=3, test=12 (\u00d74.00); 9 new categories in "
      "test");
  EXPECT_EQ(f.assumptions[1],
            "complement to E9034 TVD \u2014 TVD can be near 0 if each new category has tiny mass");
}

TEST(DriftCategorical, EntropyShift) {
  const std::vector<NamedColumn> train = {{"c", str_col(cycle({"a", "b", "c", "d"}, 100))}};
  const std::vector<NamedColumn> test = {
      {"c", str_col(counted({{"a", 97}, {"b", 1}, {"c", 1}, {"d", 1}}))}};
  DriftConfig c;
  // An infinite TVD error band keeps this split's TVD of 0.72 from being an error.
  c.category_tvd_error = kInf;
  const auto report = compare(train, test, c);
  const ValidationFinding& f = only(report.findings, "E9019");
  // Shares 0.97 and three of 0.01 give about 0.168 nats against ln 4 ≈ 1.386, a drop of 1.219
  // nats.
  const double h_test = -(0.97 * std::log(0.97) + 3 * 0.01 * std::log(0.01));
  EXPECT_DOUBLE_EQ(ev_metric(f, "train_entropy_nats"), std::log(4.0));
  EXPECT_NEAR(ev_metric(f, "test_entropy_nats"), h_test, 1e-12);
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message,
            "category entropy of `c` shifted by 1.219 nats: train_H=1.386, test_H=0.168");

  // Fewer distinct values than entropy_min_distinct on one side: no entropy finding.
  const std::vector<NamedColumn> two = {{"c", str_col(counted({{"a", 99}, {"b", 1}}))}};
  EXPECT_TRUE(with_code(compare(train, two, c).findings, "E9019").empty());

  // On a list of level counts the function returns their Shannon entropy in nats: 0 for no levels
  // or a zero total, and ln 2 for two equal counts.
  EXPECT_EQ(drift::category_entropy_shift_finding({}), 0.0);
  EXPECT_EQ(drift::category_entropy_shift_finding({{"a", 0}}), 0.0);
  EXPECT_DOUBLE_EQ(drift::category_entropy_shift_finding({{"a", 1}, {"b", 1}}), std::log(2.0));
}

TEST(DriftCompare, FindingsInCanonicalOrder) {
  // Column "a" gives errors, column "z" a notice: the notice still comes first.
  const std::vector<NamedColumn> train = {{"a", float_col({1, 2, 3, 4})},
                                          {"z", float_col({1, 2, 3, 4})}};
  const std::vector<NamedColumn> test = {{"a", float_col({10, 20, 30, 40})},
                                         {"z", float_col({0, 2, 3, 4})}};
  const auto report = compare(train, test, no_small_sample());
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings.front().code, "E9032");
  // Each finding must not sort before the one ahead of it under canonical_less, so the notice
  // precedes errors from another column.
  for (size_t i = 1; i < report.findings.size(); ++i) {
    EXPECT_FALSE(canonical_less(report.findings[i], report.findings[i - 1])) << i;
  }
}

// The numbers of an evidence item in order: a count's value, a range's bounds, a metric or
// ratio's value.
std::vector<double> evidence_numbers(const FindingEvidence& e) {
  if (const auto* c = std::get_if<FindingEvidence::Count>(&e.v)) {
    return {static_cast<double>(c->value)};
  }
  if (const auto* r = std::get_if<FindingEvidence::Range>(&e.v)) return {r->min, r->max};
  if (const auto* m = std::get_if<FindingEvidence::Metric>(&e.v)) return {m->value};
  if (const auto* q = std::get_if<FindingEvidence::Ratio>(&e.v)) return {q->value};
  // Sample evidence contributes no numbers, so only its kind and label are compared.
  return {};
}

// One finding of each code, compared whole: a changed word, label or number fails its row.
TEST(DriftCompare, EveryCodeWritesItsWholeRecord) {
  using E = FindingEvidence;
  struct Want {
    Severity severity;
    std::string message;
    std::optional<std::string> column;
    std::vector<FindingEvidence> evidence;
    uint64_t sample_size;
    std::vector<std::string> assumptions;
    std::vector<std::string> next_checks;
  };
  struct Case {
    std::string_view code;
    std::vector<NamedColumn> train;
    std::vector<NamedColumn> test;
    DriftConfig config;
    Want want;
  };
  // A threshold of 7 lets the two-row test set raise E9036.
  DriftConfig small_threshold_7;
  small_threshold_7.small_sample_threshold = 7;
  // Bands of 0.15 and 0.3 put the E9039 case's D of 0.25 in the warning band.
  DriftConfig ks_bands = no_small_sample();
  ks_bands.ks_d_warn = 0.15;
  ks_bands.ks_d_error = 0.3;
  const std::vector<std::string> one_sided_checks = {
      "train and test schemas must match for drift comparison"};

  // Sample sizes follow the rows used. E9035 and the categorical codes count every row of both
  // sides (E9034 8 + 8, E9018 4 + 5, E9019 4 + 8), while E9039 counts valid values only, 4 + 4. In
  // the E9019 case the test shares 5/8 and three of 1/8 give about 1.074 nats against ln 4, a drop
  // of 0.313.
  const std::vector<Case> cases = {
      {"E9036",
       {{"x", float_col({1, 2, 1, 2})}},
       {{"x", float_col({1, 2})}},
       small_threshold_7,
       {Severity::Warning,
        "test set has only 2 rows (threshold 7) \u2014 drift estimates have low power",
        std::nullopt,
        {E::count("n_test", 2), E::count("n_train", 4)},
        6,
        {"small samples make distribution comparisons unreliable"},
        {"collect more test data before relying on these drift scores"}}},
      {"E9037",
       {{"gone", int_col({1, 2, 3})}},
       {},
       no_small_sample(),
       {Severity::Error,
        "column `gone` is in train but missing from test",
        "gone",
        {},
        3,
        {},
        one_sided_checks}},
      {"E9038",
       {},
       {{"added", int_col({1, 2})}},
       no_small_sample(),
       {Severity::Error,
        "column `added` is in test but missing from train",
        "added",
        {},
        2,
        {},
        one_sided_checks}},
      // Means 10 and 11 with equal spreads: a relative shift of exactly the warning level.
      {"E9030",
       {{"price", float_col({8, 12})}},
       {{"price", float_col({9, 13})}},
       no_small_sample(),
       {Severity::Warning,
        "mean of `price` shifted: train=10.000000, test=11.000000 (relative shift 0.1000)",
        "price",
        {E::metric("train_mean", 10), E::metric("test_mean", 11), E::metric("relative_shift", 0.1)},
        4,
        {"population-variance summary; not an inferential test"},
        {"inspect distribution shape with a histogram or kde",
         "if shift is intended (calibration), document it"}}},
      {"E9031",
       {{"age", float_col({8, 12})}},
       {{"age", float_col({7, 13})}},
       no_small_sample(),
       {Severity::Warning,
        "std of `age` shifted: train=2.000000, test=3.000000 (relative shift 0.5000)",
        "age",
        {E::metric("train_std", 2), E::metric("test_std", 3), E::metric("relative_shift", 0.5)},
        4,
        {"population variance; not an F-test"},
        {"check whether new sources or units were introduced"}}},
      {"E9032",
       {{"score", float_col({2, 4})}},
       {{"score", float_col({1.25, 4.75})}},
       no_small_sample(),
       {Severity::Notice,
        "range of `score` widened: train=[2.000, 4.000], test=[1.250, 4.750]",
        "score",
        {E::range("train_range", 2, 4), E::range("test_range", 1.25, 4.75)},
        4,
        {"test data has values outside the train support"},
        {"extrapolation risk: model may behave unpredictably",
         "consider clipping or re-training with wider data"}}},
      {"E9035",
       {{"weight", float_col({1, kNaN, 3, 4})}},
       {{"weight", float_col({kNaN, kNaN, 3, 4})}},
       no_small_sample(),
       {Severity::Warning,
        "missingness rate of `weight` shifted: train=0.250, test=0.500",
        "weight",
        {E::ratio("train_missing_rate", 0.25), E::ratio("test_missing_rate", 0.5)},
        8,
        {"NaN treated as missing in float columns"},
        {"differential missingness is a strong drift signal", "check upstream ingestion changes"}}},
      // Test values one above the training ones: D = 1/4 (a warning between 0.15 and 0.3),
      // W1 = 1; the NaN counts in neither n_test_valid nor the sample size.
      {"E9039",
       {{"dist", float_col({1, 2, 3, 4})}},
       {{"dist", float_col({2, 3, 4, 5, kNaN})}},
       ks_bands,
       {Severity::Warning,
        "numeric distribution shift in `dist` (KS D = 0.2500, W1 = 1.0000)",
        "dist",
        {E::metric("ks_d", 0.25), E::metric("wasserstein_1", 1), E::count("n_train_valid", 4),
         E::count("n_test_valid", 4)},
        8,
        {"exact two-sample KS D-statistic; not a significance test",
         "Wasserstein\u2081 has the same units as the values (not unit-free like KS)",
         "NaN excluded before sorting", "thresholds: warn \u2265 0.15, error \u2265 0.30"},
        {"inspect side-by-side ECDFs to localize the shift",
         "if drift is real, retrain or re-calibrate"}}},
      // Shares a 4/8, b 3/8, d 1/8 against a 4/8, b 3/8, c 1/8: TVD = 1/8, a warning.
      {"E9034",
       {{"city", str_col(counted({{"a", 4}, {"b", 3}, {"d", 1}}))}},
       {{"city", str_col(counted({{"a", 4}, {"b", 3}, {"c", 1}}))}},
       no_small_sample(),
       {Severity::Warning,
        "categorical distribution shift in `city` (TVD = 0.1250, 1 new levels in test)",
        "city",
        {E::metric("tvd", 0.125), E::count("new_levels_in_test", 1),
         E::count("new_levels_in_train", 1)},
        16,
        {"TVD is computed over the union of categorical levels"},
        {"verify whether unseen levels are valid",
         "consider whether to one-hot encode unseen levels or retrain"}}},
      // Two levels against five: a ratio of 2.5, under twice the default 2, so a notice.
      {"E9018",
       {{"sku", str_col({"a", "a", "b", "b"})}},
       {{"sku", str_col({"a", "b", "c", "d", "e"})}},
       no_small_sample(),
       {Severity::Notice,
        "category cardinality of `sku` jumped: train=2, test=5 (\u00d72.50); 3 new categories "
        "in test",
        "sku",
        {E::count("n_distinct_train", 2), E::count("n_distinct_test", 5),
         E::metric("cardinality_ratio", 2.5), E::count("n_new_categories", 3)},
        9,
        {"cardinality explosion can be a real signal (new product SKUs) or an ingestion bug",
         "complement to E9034 TVD \u2014 TVD can be near 0 if each new category has tiny mass"},
        {"review the new categories; if they're unexpected, freeze your category mapping at "
         "train time",
         "consider mapping unknown categories to `__other__` instead of one-hot expansion"}}},
      // Four even levels (H = ln 4) against shares 5/8, 1/8, 1/8, 1/8.
      {"E9019",
       {{"region", categorical_col({"a", "b", "c", "d"}, {0, 1, 2, 3})}},
       {{"region", categorical_col({"a", "b", "c", "d"}, {0, 0, 0, 0, 0, 1, 2, 3})}},
       no_small_sample(),
       {Severity::Notice,
        "category entropy of `region` shifted by 0.313 nats: train_H=1.386, test_H=1.074",
        "region",
        {E::metric("train_entropy_nats", std::log(4.0)),
         E::metric("test_entropy_nats", -(0.625 * std::log(0.625) + 0.375 * std::log(0.125))),
         E::metric("entropy_delta_nats",
                   std::log(4.0) + (0.625 * std::log(0.625) + 0.375 * std::log(0.125)))},
        12,
        {"Shannon entropy in nats; convert to bits by dividing by ln(2)",
         "captures concentration shifts (uniform \u2192 peaked) that TVD/cardinality miss"},
        {"inspect the top-K modes of each side to localise the concentration change",
         "if the column drives a downstream feature, retrain or re-calibrate"}}},
  };

  for (const Case& c : cases) {
    // Failures inside the loop are labelled with the case's code.
    SCOPED_TRACE(std::string(c.code));
    const auto report = compare(c.train, c.test, c.config);
    const ValidationFinding& f = only(report.findings, c.code);
    const Want& w = c.want;
    EXPECT_EQ(f.severity, w.severity);
    EXPECT_EQ(f.message, w.message);
    EXPECT_EQ(f.column, w.column);
    // None of these findings carries a row range.
    EXPECT_FALSE(f.row_range.has_value());
    EXPECT_EQ(f.sample_size, w.sample_size);
    EXPECT_EQ(f.assumptions, w.assumptions);
    EXPECT_EQ(f.suggested_next_checks, w.next_checks);
    // ASSERT stops the case before indexing if the evidence counts differ.
    ASSERT_EQ(f.evidence.size(), w.evidence.size());
    for (size_t i = 0; i < w.evidence.size(); ++i) {
      EXPECT_EQ(f.evidence[i].kind_name(), w.evidence[i].kind_name()) << i;
      EXPECT_EQ(f.evidence[i].label(), w.evidence[i].label()) << i;
      const std::vector<double> got = evidence_numbers(f.evidence[i]);
      const std::vector<double> want = evidence_numbers(w.evidence[i]);
      ASSERT_EQ(got.size(), want.size()) << i;
      // Numbers are compared within a few ulps, since entropies and ratios come from
      // floating-point arithmetic.
      for (size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(got[k], want[k]) << i;
    }
  }
}

TEST(DriftJson, CompactFourMembers) {
  drift::InductionRiskReport r;
  r.n_train = 100;
  r.n_test = 40;
  r.shared_columns = {"a", "b"};
  r.findings.resize(3);
  // The JSON is compact, with four members in fixed order and the number of findings rather than
  // their content, 69 bytes in all here.
  const std::string json = drift::emit_induction_risk_json(r);
  EXPECT_EQ(json, R"({"n_train":100,"n_test":40,"shared_columns":["a","b"],"n_findings":3})");
  EXPECT_EQ(json.size(), 69u);

  drift::InductionRiskReport odd;
  odd.shared_columns = {"q\"b\\"};
  // Quotes and backslashes in column names are escaped.
  EXPECT_EQ(drift::emit_induction_risk_json(odd),
            R"({"n_train":0,"n_test":0,"shared_columns":["q\"b\\"],"n_findings":0})");
  // A default report gives zeros and an empty list.
  EXPECT_EQ(drift::emit_induction_risk_json({}),
            R"({"n_train":0,"n_test":0,"shared_columns":[],"n_findings":0})");
}

}  // namespace
}  // namespace tarvel_osgrim
