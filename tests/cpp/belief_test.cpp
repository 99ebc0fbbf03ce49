/*
 * Tests the belief scores built from validation reports: the sample score by row count, the
 * penalties findings of given codes and severities take from the schema, duplication, constraint
 * and drift scores, the missingness score from per-column missing fractions, and the algebra that
 * composes two score vectors dimension by dimension. Reports are assembled from bare findings that
 * differ only in code and severity. Several tests check that overall is the mean of the eight
 * dimensions, 0.125 apiece.
 */
#include "tarvel/belief.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using algebra::ComposeOp;
using belief::BeliefModel;
using belief::BeliefScores;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only code and severity vary; the message is a placeholder with no column, evidence or notes.
ValidationFinding finding(std::string_view code, Severity severity) {
  return ValidationFinding::create(code, severity, "m", std::nullopt, std::nullopt, {}, 0, {}, {});
}

// Each missing fraction becomes one column belief named c0, c1 and so on; the single report
// assumption is expected first among the belief assumptions.
OsgrimReport report_of(std::vector<ValidationFinding> findings, uint64_t n_rows = 100,
                       std::vector<double> missing_fractions = {}) {
  OsgrimInputSummary input;
  input.n_rows = n_rows;
  std::map<std::string, ColumnBeliefReport> beliefs;
  for (size_t i = 0; i < missing_fractions.size(); ++i) {
    const std::string name = "c" + std::to_string(i);
    beliefs[name].column = name;
    beliefs[name].missing_fraction = missing_fractions[i];
  }
  return OsgrimReport::create(std::move(input), std::move(findings), std::move(beliefs),
                              {"report assumption"});
}

belief::BeliefReport score(const OsgrimReport& r, const BeliefModel& m = {}) {
  return api::belief_report_from_osgrim_with_model(r, m);
}

// With 0 rows the sample score is 0 and dimension 5 is the one excluded, so the other seven at 1
// give overall 7/8 = 0.875; the three default assumptions follow the report's own.
TEST(Belief, EmptyReportScoresEverythingButSample) {
  const auto b = score(report_of({}, 0));
  EXPECT_EQ(b.scores.sample_score, 0.0);
  for (size_t k = 0; k < BeliefScores::kDimensions; ++k) {
    if (k != 5) EXPECT_EQ(b.scores.dimension(k), 1.0) << k;
  }
  EXPECT_EQ(b.scores.overall, 0.875);
  EXPECT_TRUE(b.suggested_next_checks.empty());
  EXPECT_EQ(
      b.assumptions,
      (std::vector<std::string>{
          "report assumption", "drift_score = 1.0 by default (no comparison dataframe supplied)",
          "leakage_score = 1.0 by default (Osgrim v0 does not infer leakage automatically)",
          "lineage_score = 1.0 by default (no lineage graph supplied)"}));
}

// 30 rows scores exactly 0.5; the tolerance of 5e-6 covers the five decimals the expected values
// carry.
TEST(Belief, SampleScoreByRowCount) {
  struct Case {
    uint64_t rows;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{100, 0.90079}, {10, 0.20630}, {30, 0.50000}}) {
    EXPECT_NEAR(score(report_of({}, c.rows)).scores.sample_score, c.expected, 5e-6) << c.rows;
  }
}

TEST(Belief, GroupPenalties) {
  struct Case {
    const char* name;
    std::vector<ValidationFinding> findings;
    BeliefModel model;
    double schema, duplication, constraint;
    std::vector<std::string> checks;
    std::vector<double> missing_fractions = {};  // one column belief per entry
    double missingness = 1;
  };
  const BeliefModel defaults;
  BeliefModel negative;
  // All four weights negative; the case below shows a negative penalty never lifts a score above
  // 1.
  negative.weights = {-1, -1, -1, -1};
  BeliefModel nan_error;
  // Index 3 is the weight an Error finding reads, as the NaN case shows by zeroing the duplication
  // score.
  nan_error.weights[3] = kNaN;
  // Under the defaults an E9003 error takes 0.25 from duplication, an E9004 warning 0.1, and an
  // info or notice 0.02 from its group; five errors push constraint below 0, which clamps to 0.
  // Codes match whole, so E90030 and E900 touch no group, and missingness is 1 minus the mean
  // missing fraction, e.g. 1 - (0.1 + 0.1000000001)/2 = 0.89999999995.
  const std::vector<Case> cases = {
      {"error E9003",
       {finding("E9003", Severity::Error)},
       defaults,
       1,
       0.75,
       1,
       {"deduplicate before training or analysis"}},
      {"warning E9004", {finding("E9004", Severity::Warning)}, defaults, 1, 0.9, 1, {}},
      {"info schema finding",
       {finding("E9085", Severity::Info)},
       defaults,
       0.98,
       1,
       1,
       {"align actual schema with expected schema"}},
      {"constraint notice",
       {finding("E9016", Severity::Notice)},
       defaults,
       1,
       1,
       0.98,
       {"triage impossible-value violations"}},
      {"five errors clamp to zero",
       std::vector<ValidationFinding>(5, finding("E9014", Severity::Error)),
       defaults,
       1,
       1,
       0,
       {"triage impossible-value violations"}},
      {"negative weights never raise a score",
       {finding("E9020", Severity::Error)},
       negative,
       1,
       1,
       1,
       {}},
      // A NaN weight must not read as no penalty: the score is 0.
      {"NaN weight",
       {finding("E9003", Severity::Error)},
       nan_error,
       1,
       0,
       1,
       {"deduplicate before training or analysis"}},
      {"codes outside the groups",
       {finding("E9030", Severity::Error), finding("E9001", Severity::Error),
        finding("E90030", Severity::Error), finding("E900", Severity::Error)},
       defaults,
       1,
       1,
       1,
       {}},
      // The missingness suggestion needs a score below 0.9: 1 - 0.1 is exactly 0.9.
      {"missing fraction 0.1", {}, defaults, 1, 1, 1, {}, {0.1}, 0.9},
      {"missing fraction past 0.1",
       {},
       defaults,
       1,
       1,
       1,
       {"address missingness with imputation or filtering"},
       {0.1, 0.1000000001},
       0.89999999995},
  };
  for (const Case& c : cases) {
    const auto b = score(report_of(c.findings, 100, c.missing_fractions), c.model);
    EXPECT_DOUBLE_EQ(b.scores.schema_score, c.schema) << c.name;
    EXPECT_DOUBLE_EQ(b.scores.duplication_score, c.duplication) << c.name;
    EXPECT_DOUBLE_EQ(b.scores.constraint_score, c.constraint) << c.name;
    EXPECT_EQ(b.suggested_next_checks, c.checks) << c.name;
    EXPECT_DOUBLE_EQ(b.scores.missingness_score, c.missingness) << c.name;
    double sum = 0;
    for (size_t k = 0; k < BeliefScores::kDimensions; ++k) sum += b.scores.dimension(k);
    EXPECT_EQ(b.scores.overall, sum * 0.125) << c.name;
  }
}

// Fractions 0 and 0.5 give 1 - 0.25 = 0.75, below 0.9, so the missingness suggestion appears; the
// E9001 and E9002 findings leave that score alone.
TEST(Belief, MissingnessAndSeverityCounts) {
  const auto b =
      score(report_of({finding("E9001", Severity::Warning), finding("E9001", Severity::Warning),
                       finding("E9002", Severity::Info)},
                      100, {0.0, 0.5}));
  EXPECT_DOUBLE_EQ(b.scores.missingness_score, 0.75);
  EXPECT_EQ(b.suggested_next_checks,
            std::vector<std::string>{"address missingness with imputation or filtering"});
  // Counts are text keyed by lower-case severity names, and severities with no findings still
  // appear with "0".
  EXPECT_EQ(b.severity_count_texts,
            (std::map<std::string, std::string>{
                {"error", "0"}, {"info", "1"}, {"notice", "0"}, {"warning", "2"}}));
}

// Fills the eight dimensions only; the tests read the overall that compose returns.
BeliefScores vector_of(double v) {
  BeliefScores s;
  for (size_t k = 0; k < BeliefScores::kDimensions; ++k) s.dimension(k) = v;
  return s;
}

TEST(BeliefAlgebra, ComposeOps) {
  struct Case {
    ComposeOp op;
    double a, b, expected;
  };
  // NaN on one side of Min or Max yields the other side, NaN on both yields 0, and any NaN in a
  // mean yields 0; infinities act like NaN for Min and Max, while finite values outside [0, 1]
  // clamp first, so the mean of 7 and 0 is (1 + 0)/2 = 0.5.
  const std::vector<Case> cases = {
      {ComposeOp::Min, kNaN, 0.7, 0.7},          {ComposeOp::Min, 0.7, kNaN, 0.7},
      {ComposeOp::Max, kNaN, 0.7, 0.7},          {ComposeOp::Min, kNaN, kNaN, 0.0},
      {ComposeOp::ArithmeticMean, kNaN, 0.7, 0}, {ComposeOp::GeometricMean, kNaN, 0.7, 0},
      {ComposeOp::Min, 0.3, 0.7, 0.3},           {ComposeOp::Max, 0.3, 0.7, 0.7},
      {ComposeOp::GeometricMean, 0.25, 1, 0.5},  {ComposeOp::ArithmeticMean, 0.25, 1, 0.625},
      {ComposeOp::Min, kInf, 0.5, 0.5},          {ComposeOp::Max, -3, -kInf, 0},
      {ComposeOp::ArithmeticMean, 7, 0, 0.5},
  };
  for (const Case& c : cases) {
    std::array<ComposeOp, BeliefScores::kDimensions> ops;
    ops.fill(c.op);
    const BeliefScores r = algebra::compose(vector_of(c.a), vector_of(c.b), ops);
    EXPECT_DOUBLE_EQ(r.drift_score, c.expected) << static_cast<int>(c.op) << " " << c.a;
    EXPECT_DOUBLE_EQ(r.overall, c.expected) << static_cast<int>(c.op) << " " << c.a;
  }
  EXPECT_EQ(algebra::clamp01(kNaN), 0.0);
  EXPECT_EQ(algebra::clamp01(kInf), 0.0);
  EXPECT_EQ(algebra::clamp01(-kInf), 0.0);
  EXPECT_EQ(algebra::clamp01(1.5), 1.0);
  EXPECT_EQ(algebra::clamp01(-0.5), 0.0);
}

TEST(BeliefAlgebra, ComposeWorksPerDimension) {
  BeliefScores a = vector_of(1.0), b = vector_of(1.0);
  a.schema_score = 0.2;
  b.constraint_score = 0.4;
  std::array<ComposeOp, BeliefScores::kDimensions> ops;
  ops.fill(ComposeOp::Min);
  // Index 7 is constraint_score, so Max keeps b's 1.0 there while Min keeps a's 0.2 for schema;
  // overall is (7 × 1 + 0.2) / 8.
  ops[7] = ComposeOp::Max;
  const BeliefScores r = algebra::compose(a, b, ops);
  EXPECT_EQ(r.schema_score, 0.2);
  EXPECT_EQ(r.constraint_score, 1.0);
  EXPECT_DOUBLE_EQ(r.overall, 7.2 / 8);
}

drift::InductionRiskReport drift_of(std::vector<ValidationFinding> findings) {
  drift::InductionRiskReport d;
  d.findings = std::move(findings);
  return d;
}

// An E9036 warning costs 0.1, each E9037 error 0.25, and a notice plus an info 0.04 in all; E9018
// and E9019 cost nothing here.
TEST(BeliefDrift, PenaltyFromE903xFindings) {
  struct Case {
    const char* name;
    std::vector<ValidationFinding> findings;
    double drift;
  };
  const std::vector<Case> cases = {
      {"none", {}, 1.0},
      {"lone E9036", {finding("E9036", Severity::Warning)}, 0.9},
      {"two E9037", {finding("E9037", Severity::Error), finding("E9037", Severity::Error)}, 0.5},
      {"cardinality and entropy do not count",
       {finding("E9018", Severity::Warning), finding("E9019", Severity::Notice)},
       1.0},
      {"five errors", std::vector<ValidationFinding>(5, finding("E9039", Severity::Error)), 0.0},
      {"notice and info",
       {finding("E9032", Severity::Notice), finding("E9030", Severity::Info)},
       0.96},
  };
  for (const Case& c : cases) {
    auto b = score(report_of({}, 100));
    const BeliefScores before = b.scores;
    api::fold_drift_into_beliefs(b, drift_of(c.findings));
    EXPECT_DOUBLE_EQ(b.scores.drift_score, c.drift) << c.name;
    // Folding drift changes drift_score alone, so overall falls by exactly the lost drift times
    // 0.125.
    EXPECT_DOUBLE_EQ(b.scores.overall, before.overall - (1.0 - c.drift) * 0.125) << c.name;
    EXPECT_EQ(b.scores.sample_score, before.sample_score) << c.name;
    // The derived assumption replaces the default drift line rather than adding one, so the count
    // stays at four.
    EXPECT_EQ(b.assumptions.back(), "drift_score derived from comparison (" +
                                        std::to_string(c.findings.size()) + " drift findings)")
        << c.name;
    EXPECT_EQ(
        std::count_if(b.assumptions.begin(), b.assumptions.end(),
                      [](const std::string& a) { return a.starts_with("drift_score = 1.0"); }),
        0)
        << c.name;
    EXPECT_EQ(b.assumptions.size(), 4u) << c.name;
  }
}

}  // namespace
}  // namespace tarvel_osgrim
