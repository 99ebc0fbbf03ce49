/*
 * Tests two checks run through Frame. check_label_encoding_risk flags an Int column whose few
 * distinct values pack densely into their range as a likely label-encoded nominal (E9023).
 * check_distribution_shape flags a Float or Int column whose skewness or excess kurtosis leaves
 * its normal range (E9024). Each check gets one test that pins its texts and evidence order, plus
 * table-driven cases that fix where the thresholds fall and which column kinds take part. Small
 * helpers cycle code lists into rows and convert them for the column builders.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// `n` rows cycling through the codes.
std::vector<int64_t> cycle(const std::vector<int64_t>& codes, size_t n) {
  std::vector<int64_t> v;
  // codes must be non-empty, since i % codes.size() divides by its size.
  for (size_t i = 0; i < n; ++i) v.push_back(codes[i % codes.size()]);
  return v;
}

// The same cycling for uint32 codes, used for the categorical and adaptive columns.
std::vector<uint32_t> cycle_codes(const std::vector<uint32_t>& codes, size_t n) {
  std::vector<uint32_t> v;
  for (size_t i = 0; i < n; ++i) v.push_back(codes[i % codes.size()]);
  return v;
}

std::vector<double> as_doubles(const std::vector<int64_t>& v) { return {v.begin(), v.end()}; }
// Narrows each code to a byte for the adaptive column builder; the codes used here are 0 and 1,
// which fit.
std::vector<uint8_t> as_bytes(const std::vector<uint32_t>& v) {
  std::vector<uint8_t> out;
  for (uint32_t c : v) out.push_back(static_cast<uint8_t>(c));
  return out;
}

TEST(LabelEncodingRisk, FindingTexts) {
  // Thirty rows cycle through 1 to 5, giving five distinct values over a span of 5 - 1 + 1 = 5, so
  // range_density is 5 / 5 = 1.0.
  const auto out =
      Frame({{"c", int_col(cycle({1, 2, 3, 4, 5}, 30))}}).run(check_label_encoding_risk);
  ASSERT_EQ(out.size(), 1u);
  const auto& d = out[0];
  EXPECT_EQ(d.code, "E9023");
  EXPECT_EQ(d.severity, Severity::Notice);
  EXPECT_EQ(d.message,
            "column `c` has 5 distinct Int values densely packed in [1, 5] — looks like a "
            "label-encoded nominal, not an ordinal numeric");
  EXPECT_EQ(d.column, "c");
  EXPECT_EQ(d.sample_size, 30u);
  EXPECT_EQ(evidence_shape(d),
            (std::vector<std::string>{"count:n_distinct", "range:value_range",
                                      "metric:range_density", "sample:distinct_values"}));
  EXPECT_EQ(ev_count(d, "n_distinct"), 5u);
  EXPECT_EQ(ev_range(d, "value_range"), std::make_pair(1.0, 5.0));
  EXPECT_EQ(ev_metric(d, "range_density"), 1.0);
  EXPECT_EQ(ev_sample(d, "distinct_values"), "1,2,3,4,5");
  EXPECT_EQ(d.assumptions,
            (std::vector<std::string>{
                "label-encoding risk is heuristic; the column may be a true ordinal (age, rating) "
                "— Osgrim surfaces a hint, not a verdict",
                "tunable via LabelEncodingRiskConfig::max_distinct_for_risk and span_tightness"}));
  EXPECT_EQ(d.suggested_next_checks,
            (std::vector<std::string>{
                "if the values are categorical (e.g. discharge_disposition_id codes), one-hot "
                "encode or use embeddings",
                "if the values are ordinal, document the ordering and keep the Int "
                "representation"}));
}

TEST(LabelEncodingRisk, WhichColumnsQualify) {
  // thirty ends up holding 0 to 29 and thirty_one holding 0 to 30, since 30 goes into thirty_one
  // first and thirty is inserted before it.
  std::vector<int64_t> thirty, thirty_one;
  for (int64_t i = 0; i < 31; ++i) (i < 30 ? thirty : thirty_one).push_back(i);
  thirty_one.insert(thirty_one.begin(), thirty.begin(), thirty.end());
  // Thirty codes over a span of 45 sit exactly at the density limit; over 46 they pass it.
  std::vector<int64_t> span45(thirty.begin(), thirty.end() - 1), span46 = span45;
  // span45 is 0 to 28 plus 44, a span of 45 over 30 values for a density of 1.5; span46 swaps 44
  // for 45, giving 46 / 30.
  span45.push_back(44);
  span46.push_back(45);
  struct Case {
    const char* what;
    Column column;
    std::string distinct_values;  // empty: no finding
  };
  // The 1.5 density limit is inclusive. More than thirty distinct values, a single distinct value,
  // or a max-minus-min that does not fit in int64 yields no finding, and only Int columns are
  // checked.
  const std::vector<Case> cases = {
      {"too sparse: span 8 over 4 values", int_col(cycle({1, 2, 4, 8}, 30)), ""},
      {"span 4 over 3 values", int_col(cycle({10, 11, 13}, 30)), "10,11,13"},
      {"negative codes", int_col(cycle({0, -2, -1}, 30)), "-2,-1,0"},
      {"thirty distinct values", int_col(cycle(thirty, 30)),
       "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29"},
      {"thirty-one distinct values", int_col(cycle(thirty_one, 31)), ""},
      {"density exactly 1.5", int_col(cycle(span45, 30)),
       "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,44"},
      {"density just above 1.5", int_col(cycle(span46, 30)), ""},
      {"one distinct value", int_col(cycle({4}, 30)), ""},
      {"span overflows", int_col(cycle({kMin, kMax}, 30)), ""},
      {"span overflows by one", int_col(cycle({-1, kMax}, 30)), ""},
      {"datetime takes no part", datetime_col(cycle({1, 2, 3}, 30)), ""},
      {"float takes no part", float_col(as_doubles(cycle({1, 2, 3}, 30))), ""},
      {"categorical takes no part", categorical_col({"a", "b"}, cycle_codes({0, 1}, 30)), ""},
      {"adaptive takes no part", adaptive_col({"a", "b"}, as_bytes(cycle_codes({0, 1}, 30))), ""},
  };
  for (const auto& c : cases) {
    const auto out = Frame({{"c", c.column}}).run(check_label_encoding_risk);
    if (c.distinct_values.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    // Distinct values are listed ascending and comma-separated, with negatives first.
    EXPECT_EQ(ev_sample(out[0], "distinct_values"), c.distinct_values) << c.what;
  }
  const auto dense =
      Frame({{"c", int_col(cycle({10, 11, 13}, 30))}}).run(check_label_encoding_risk);
  // For 10, 11 and 13 the span is 13 - 10 + 1 = 4 over 3 values, so the density is 4 / 3.
  EXPECT_DOUBLE_EQ(ev_metric(dense.at(0), "range_density"), 4.0 / 3.0);
  EXPECT_EQ(ev_range(dense.at(0), "value_range"), std::make_pair(10.0, 13.0));
}

// Twenty-nine rows, one short of the thirty needed, give no finding even for a densely packed
// column.
TEST(LabelEncodingRisk, NeedsThirtyRows) {
  EXPECT_TRUE(
      Frame({{"c", int_col(cycle({1, 2, 3, 4, 5}, 29))}}).run(check_label_encoding_risk).empty());
}

TEST(DistributionShape, FindingTexts) {
  // Nineteen zeros and one 100 give a mean of 5 and population moments m2 = 475, m3 = 42750 and m4
  // = 4073125. So skew = m3 / m2^1.5 ≈ 4.129 and excess kurtosis = m4 / m2^2 - 3 ≈ 15.053.
  std::vector<double> v(19, 0.0);
  v.push_back(100.0);
  // The NaN counts toward sample_size, 21, but not toward n_valid, 20.
  v.push_back(kNaN);
  const auto out = Frame({{"x", float_col(v)}}).run(check_distribution_shape);
  ASSERT_EQ(out.size(), 1u);
  const auto& d = out[0];
  EXPECT_EQ(d.code, "E9024");
  EXPECT_EQ(d.severity, Severity::Notice);
  EXPECT_EQ(d.message,
            "column `x` distribution shape: skewness and kurtosis both outside normal range "
            "(skew = 4.129, excess_kurt = 15.053)");
  EXPECT_EQ(d.column, "x");
  EXPECT_EQ(d.sample_size, 21u);
  EXPECT_EQ(evidence_shape(d),
            (std::vector<std::string>{"metric:skewness", "metric:excess_kurtosis", "count:n_valid",
                                      "sample:top_modes"}));
  EXPECT_NEAR(ev_metric(d, "skewness"), 4.129483209670111, 1e-12);
  EXPECT_NEAR(ev_metric(d, "excess_kurtosis"), 15.05263157894737, 1e-12);
  EXPECT_EQ(ev_count(d, "n_valid"), 20u);
  EXPECT_EQ(ev_sample(d, "top_modes"), "\"0\":19, \"100\":1");
  EXPECT_EQ(d.assumptions,
            (std::vector<std::string>{
                "skewness > 0 indicates right tail; < 0 indicates left tail",
                "positive excess kurtosis means heavier tails than Gaussian",
                "thresholds are heuristic (default |skew|>2, |excess_kurt|>7); tune via "
                "ShapeConfig"}));
  EXPECT_EQ(d.suggested_next_checks,
            (std::vector<std::string>{
                "consider log / Box-Cox transformation if downstream assumes normality",
                "review the top modes — concentration around a few values is often a real signal "
                "(sentinels, defaults)"}));
}

// Builds the given number of zero values followed by rest, keeping rest's order.
std::vector<double> zeros_and(size_t zeros, std::vector<double> rest) {
  std::vector<double> v(zeros, 0.0);
  v.insert(v.end(), rest.begin(), rest.end());
  return v;
}

TEST(DistributionShape, LabelsAndTopModes) {
  // Nineteen copies of one large integer and a single 0; the mode text must be that integer's own
  // decimal digits.
  std::vector<int64_t> big(19, 9007199254740993);
  big.push_back(0);
  struct Case {
    const char* what;
    Column column;
    std::string message_tail;
    std::string top_modes;
  };
  // A finding on skew alone needs absolute skew above 2, and one on kurtosis alone needs absolute
  // excess kurtosis above 7. For 18 zeros and two 10s the mean is 1 and m2 = 9, m3 = 72, m4 = 657,
  // so skew = 72 / 27 ≈ 2.667 and excess = 657 / 81 - 3 ≈ 5.111.
  const std::vector<Case> cases = {
      {"skew only", float_col(zeros_and(18, {10, 10})),
       "skewness outside normal range (skew = 2.667, excess_kurt = 5.111)", "\"0\":18, \"10\":2"},
      {"left skew", float_col(zeros_and(18, {-10, -10})),
       "skewness outside normal range (skew = -2.667, excess_kurt = 5.111)", "\"0\":18, \"-10\":2"},
      {"kurtosis only", float_col(zeros_and(20, {-100, 100})),
       "kurtosis outside normal range (skew = 0.000, excess_kurt = 8.000)",
       "\"0\":20, \"-100\":1, \"100\":1"},
      {"ties by text byte order", float_col(zeros_and(17, {9, 10, 1000})),
       "skewness and kurtosis both outside normal range (skew = 4.128, excess_kurt = 15.047)",
       "\"0\":17, \"10\":1, \"1000\":1"},
      {"signed zeros are two modes",
       float_col(zeros_and(10, {-0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, -0.0, 0.5})),
       "skewness and kurtosis both outside normal range (skew = 4.129, excess_kurt = 15.053)",
       "\"0\":10, \"-0\":9, \"0.5\":1"},
      {"int modes keep their exact decimal text", int_col(big),
       "skewness and kurtosis both outside normal range (skew = -4.129, excess_kurt = 15.053)",
       "\"9007199254740993\":19, \"0\":1"},
  };
  for (const auto& c : cases) {
    // -0.0 and 0.0 count as separate modes, but in the moments they are equal, so the signed-zero
    // case has the same shape as nineteen zeros and one positive value.
    const auto out = Frame({{"c", c.column}}).run(check_distribution_shape);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].message, "column `c` distribution shape: " + c.message_tail) << c.what;
    // Top modes are ordered by count and then by text byte order, and at most three are listed:
    // with 9, 10 and 1000 tied, "10" and "1000" sort before "9", so 9 is dropped.
    EXPECT_EQ(ev_sample(out[0], "top_modes"), c.top_modes) << c.what;
  }
}

TEST(DistributionShape, SkippedColumns) {
  // One zero is replaced by infinity, so the moments are not finite and no finding is made.
  std::vector<double> with_inf = zeros_and(19, {100});
  with_inf[3] = kInf;
  struct Case {
    const char* what;
    Column column;
  };
  // Nineteen valid values skip the column even with 21 rows, because the two NaN do not count; a
  // constant column has zero variance.
  const std::vector<Case> cases = {
      {"equal values have no variance", float_col(std::vector<double>(20, 3.0))},
      {"fewer than 20 values", float_col(zeros_and(18, {100, kNaN, kNaN}))},
      {"infinite moments", float_col(with_inf)},
      {"near-normal shape", float_col(zeros_and(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}))},
      {"categorical takes no part",
       categorical_col(
           {"a", "b"},
           cycle_codes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 20))},
      {"adaptive takes no part",
       adaptive_col({"a", "b"}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Frame({{"c", c.column}}).run(check_distribution_shape).empty()) << c.what;
  }
  // A DateTime column is skipped even with the nineteen-zeros-and-100 shape that a Float column
  // flags.
  std::vector<int64_t> dates(19, 0);
  dates.push_back(100);
  EXPECT_TRUE(Frame({{"c", datetime_col(dates)}}).run(check_distribution_shape).empty());
}

}  // namespace
}  // namespace tarvel_osgrim
