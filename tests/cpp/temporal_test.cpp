// Temporal checks: order, leakage, gaps, the non-temporal column, and saturating arithmetic.
#include "tarvel/temporal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "validation_fixtures.h"

namespace tarvel_osgrim::temporal {
namespace {

using testing::bool_col;
using testing::codes_of;
using testing::datetime_col;
using testing::ev_count;
using testing::ev_metric;
using testing::ev_sample;
using testing::evidence_shape;
using testing::float_col;
using testing::int_col;
using testing::str_col;

// Int64 extremes used to probe saturating order, gap and conversion behaviour.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

DataFrame frame(std::vector<NamedColumn> columns) {
  return DataFrame::from_columns(std::move(columns)).value();
}

// Runs detection on a one-column frame named t. With the default config there is no cutoff and no
// gap threshold, so only the order check can fire.
std::vector<ValidationFinding> run(std::vector<int64_t> t, TemporalConfig config = {}) {
  return detect_temporal_issues(frame({{"t", int_col(std::move(t))}}), "t", config);
}

// Codes come out in a fixed order (E9050 order, E9052 leakage, E9053 gaps). Both leakage and gaps
// use strict greater-than, so a row equal to the cutoff does not leak and a gap equal to the
// threshold does not count. For 9, 5, 1 the steps are -4 and -4: they do not count against
// threshold 0 but do count against -5. With no rows there are no findings, even when checks are
// configured.
TEST(TemporalCodes, WhichChecksFire) {
  struct Case {
    const char* name;
    std::vector<int64_t> t;
    TemporalConfig config;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"ascending, no config", {1, 2, 3}, {}, {}},
      {"equal neighbours are in order", {1, 1, 2, 2}, {}, {}},
      {"empty config runs only the order check", {3, 1}, {}, {"E9050"}},
      {"single row: never unsorted, no gaps",
       {50},
       {.max_timestamp = 10, .gap_threshold = 0},
       {"E9052"}},
      {"cutoff itself does not leak", {5, 10}, {.max_timestamp = 10}, {}},
      {"gap equal to the threshold does not count", {0, 10, 20}, {.gap_threshold = 10}, {}},
      {"descending: negative gaps", {9, 5, 1}, {.gap_threshold = 0}, {"E9050"}},
      {"descending below a negative threshold",
       {9, 5, 1},
       {.gap_threshold = -5},
       {"E9050", "E9053"}},
      {"all three, in order",
       {5, 1, 40},
       {.max_timestamp = 20, .gap_threshold = 10},
       {"E9050", "E9052", "E9053"}},
      {"no rows", {}, {.max_timestamp = 0, .gap_threshold = -1}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes_of(run(c.t, c.config)), c.codes) << c.name;
}

// The steps 3 -> 2 and 5 -> 4 are the two decreasing pairs. first_violation names the later row of
// the first pair, row 2, with both values. sample_size counts all 5 rows.
TEST(TemporalOrder, FirstViolationAndCount) {
  const auto out = run({1, 3, 2, 5, 4});
  ASSERT_EQ(out.size(), 1u);
  const ValidationFinding& f = out[0];
  EXPECT_EQ(f.code, "E9050");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message, "time column `t` is not sorted: 2 non-decreasing pair(s) found");
  EXPECT_EQ(f.column, "t");
  EXPECT_FALSE(f.row_range.has_value());
  EXPECT_EQ(f.sample_size, 5u);
  EXPECT_EQ(evidence_shape(f),
            (std::vector<std::string>{"count:n_unsorted_pairs", "sample:first_violation"}));
  EXPECT_EQ(ev_count(f, "n_unsorted_pairs"), 2u);
  EXPECT_EQ(ev_sample(f, "first_violation"), "row 2 (3 -> 2)");
  EXPECT_EQ(f.assumptions,
            (std::vector<std::string>{
                "time-series checks assume non-decreasing order",
                "if this is intentional (e.g. multi-source merge), declare a key and sort"}));
  EXPECT_EQ(f.suggested_next_checks,
            std::vector<std::string>{"df.sort_by(time_col) before validation"});
}

// Four rows exceed cutoff 10, but the sample lists only the first three, written as rowN=value and
// joined with commas.
TEST(TemporalLeakage, CountsRowsAfterTheCutoffAndSamplesThree) {
  const auto out = run({5, 11, 12, 13, 14}, {.max_timestamp = 10});
  ASSERT_EQ(out.size(), 1u);
  const ValidationFinding& f = out[0];
  EXPECT_EQ(f.code, "E9052");
  EXPECT_EQ(f.severity, Severity::Error);
  EXPECT_EQ(f.message, "4 rows have timestamp > cutoff 10 in `t` (future-leakage candidate)");
  EXPECT_EQ(evidence_shape(f),
            (std::vector<std::string>{"count:n_after_cutoff", "metric:cutoff_timestamp",
                                      "sample:sample_violations"}));
  EXPECT_EQ(ev_count(f, "n_after_cutoff"), 4u);
  EXPECT_EQ(ev_metric(f, "cutoff_timestamp"), 10.0);
  EXPECT_EQ(ev_sample(f, "sample_violations"), "row1=11,row2=12,row3=13");
  EXPECT_EQ(f.assumptions,
            std::vector<std::string>{
                "future-leakage typically means features were computed at score time, not event "
                "time"});
  EXPECT_EQ(f.suggested_next_checks,
            (std::vector<std::string>{
                "verify feature pipeline computes features as-of the event timestamp",
                "filter rows with timestamp > cutoff before training"}));
}

// A gap is t[i] - t[i-1], reported at row i. For 0, 5, 20, 40 the steps are 5, 15 and 20: two
// exceed 10, and the largest, 20, is at row 3. When gaps tie, the earlier row is kept. For 10, 5,
// 3, -20 the steps are -5, -2 and -23: two exceed -10, and the largest is -2 at row 2.
TEST(TemporalGaps, LargestGapAndItsRow) {
  struct Case {
    const char* name;
    std::vector<int64_t> t;
    int64_t threshold;
    std::string message;
    double max_gap;
  };
  const Case cases[] = {
      {"two gaps over 10",
       {0, 5, 20, 40},
       10,
       "2 gap(s) larger than 10 units in `t`; largest = 20 at row 3",
       20},
      {"ties keep the earlier row",
       {0, 20, 40},
       10,
       "2 gap(s) larger than 10 units in `t`; largest = 20 at row 1",
       20},
      // With a negative threshold a negative gap counts; the largest is the largest counted
      // gap at its own row, never a gap of 0 at row 0.
      {"negative threshold, one gap",
       {10, 5},
       -10,
       "1 gap(s) larger than -10 units in `t`; largest = -5 at row 1",
       -5},
      {"negative threshold, several gaps",
       {10, 5, 3, -20},
       -10,
       "2 gap(s) larger than -10 units in `t`; largest = -2 at row 2",
       -2},
      {"i64 min then max saturates",
       {kMin, kMax},
       0,
       "1 gap(s) larger than 0 units in `t`; largest = 9223372036854775807 at row 1",
       9223372036854775807.0},
  };
  for (const Case& c : cases) {
    const auto out = run(c.t, {.gap_threshold = c.threshold});
    const auto gaps = testing::with_code(out, "E9053");
    ASSERT_EQ(gaps.size(), 1u) << c.name;
    const ValidationFinding& f = *gaps[0];
    EXPECT_EQ(f.severity, Severity::Notice) << c.name;
    EXPECT_EQ(f.message, c.message) << c.name;
    EXPECT_EQ(ev_metric(f, "max_gap"), c.max_gap) << c.name;
    EXPECT_EQ(ev_metric(f, "gap_threshold"), static_cast<double>(c.threshold)) << c.name;
    EXPECT_EQ(evidence_shape(f),
              (std::vector<std::string>{"count:n_gaps", "metric:max_gap", "metric:gap_threshold"}))
        << c.name;
    EXPECT_EQ(f.assumptions, std::vector<std::string>{"gaps may indicate ingestion outages or "
                                                      "intentional batch boundaries"});
    EXPECT_EQ(f.suggested_next_checks,
              (std::vector<std::string>{"verify whether the gap corresponds to a known event",
                                        "if expected, raise gap_threshold accordingly"}));
  }
}

TEST(TemporalOrder, ExtremeNeighboursCompareSigned) {
  // max then min: one unsorted pair; the step saturates at min, so only a threshold below
  // every other value could count it, and none can.
  const auto out = run({kMax, kMin}, {.gap_threshold = kMin});
  EXPECT_EQ(codes_of(out), std::vector<std::string>{"E9050"});
  EXPECT_EQ(ev_sample(out[0], "first_violation"),
            "row 1 (9223372036854775807 -> -9223372036854775808)");
}

// The column is matched by exact, case-sensitive name, and the first column with that name
// decides, so a text column t hides a later Int column t. Str and Bool columns are not temporal.
// E9054 is the only finding even though checks are configured; its sample_size is the frame's row
// count, 0 when there are no columns.
TEST(TemporalColumn, MissingOrNotTemporal) {
  struct Case {
    const char* name;
    std::vector<NamedColumn> columns;
    uint64_t sample_size;
  };
  std::vector<Case> cases;
  cases.push_back({"name differs in case", {{"T", int_col({1, 2})}}, 2});
  cases.push_back({"text column", {{"t", str_col({"1", "2", "3"})}}, 3});
  cases.push_back({"bool column", {{"t", bool_col({0, 1})}}, 2});
  cases.push_back(
      {"first column named t decides", {{"t", str_col({"a"})}, {"t", int_col({1})}}, 1});
  cases.push_back({"no columns", {}, 0});
  for (Case& c : cases) {
    const auto out = detect_temporal_issues(frame(std::move(c.columns)), "t",
                                            {.max_timestamp = 0, .gap_threshold = 0});
    ASSERT_EQ(out.size(), 1u) << c.name;
    const ValidationFinding& f = out[0];
    EXPECT_EQ(f.code, "E9054") << c.name;
    EXPECT_EQ(f.severity, Severity::Error);
    EXPECT_EQ(f.message,
              "time column `t` not found or not a temporal type (Int / Float / DateTime)");
    EXPECT_EQ(f.column, "t");
    EXPECT_EQ(f.sample_size, c.sample_size) << c.name;
    EXPECT_TRUE(f.evidence.empty());
    EXPECT_TRUE(f.assumptions.empty());
    EXPECT_EQ(f.suggested_next_checks,
              std::vector<std::string>{"verify the column name and that it's a temporal type"});
  }
}

// DateTime values are compared as they are stored; Float values are first truncated toward zero,
// and the sample shows the truncated values.
TEST(TemporalColumn, DateTimeAndFloatColumnsAreTemporal) {
  const auto dt = detect_temporal_issues(frame({{"t", datetime_col({3, 1})}}), "t", {});
  EXPECT_EQ(codes_of(dt), std::vector<std::string>{"E9050"});
  // 1.9 and 1.2 both truncate to 1, which keeps them in order; 0.5 truncates to 0.
  const auto fl = detect_temporal_issues(frame({{"t", float_col({1.9, 1.2, 0.5})}}), "t", {});
  EXPECT_EQ(codes_of(fl), std::vector<std::string>{"E9050"});
  EXPECT_EQ(ev_sample(fl[0], "first_violation"), "row 2 (1 -> 0)");
}

// Values are truncated toward zero, NaN maps to 0, and out-of-range values and infinities clamp to
// the int64 limits. 2^63 is just past kMax, so it clamps; -2^63 is exactly kMin.
TEST(TemporalArithmetic, SaturatingTimestamp) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int64_t t;
  };
  const Case cases[] = {
      {1.9, 1},
      {-1.9, -1},
      {-0.0, 0},
      {std::nan(""), 0},
      {1e300, kMax},
      {-1e300, kMin},
      {inf, kMax},
      {-inf, kMin},
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
      {9223372036854775808.0, kMax},
      {-9223372036854775808.0, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_timestamp(c.v), c.t) << c.v;
}

// Results clamp to the int64 range: 0 - kMin would be 2^63 and becomes kMax. -1 - kMin and -1 -
// kMax land exactly on kMax and kMin without clamping, while -2 - kMax clamps.
TEST(TemporalArithmetic, SaturatingSub) {
  struct Case {
    int64_t a, b, diff;
  };
  const Case cases[] = {
      {5, 3, 2},        {3, 5, -2},       {kMax, kMin, kMax}, {kMin, kMax, kMin},
      {0, kMin, kMax},  {-1, kMin, kMax}, {-1, kMax, kMin},   {-2, kMax, kMin},
      {kMax, -1, kMax}, {kMin, 1, kMin},  {kMin, kMin, 0},    {kMax, kMax, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_sub(c.a, c.b), c.diff) << c.a << " - " << c.b;
}

// 1e300 and -1e300 become kMax and kMin before the order and cutoff checks, so both samples show
// the clamped values and only row 0 exceeds cutoff 0.
TEST(TemporalArithmetic, FloatColumnSaturatesBeforeComparing) {
  const auto out =
      detect_temporal_issues(frame({{"t", float_col({1e300, -1e300})}}), "t", {.max_timestamp = 0});
  ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9050", "E9052"}));
  EXPECT_EQ(ev_sample(out[0], "first_violation"),
            "row 1 (9223372036854775807 -> -9223372036854775808)");
  EXPECT_EQ(ev_sample(out[1], "sample_violations"), "row0=9223372036854775807");
}

}  // namespace
}  // namespace tarvel_osgrim::temporal
