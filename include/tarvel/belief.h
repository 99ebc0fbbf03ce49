// Belief scores: a report condensed into nine numbers in [0, 1], and the algebra combining them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvel/drift.h"
#include "tarvel/report.h"

namespace tarvel_osgrim {

namespace belief {

// Penalty weight of a finding by its severity (indexed by the severity's number).
struct BeliefModel {
  std::array<double, 4> weights = {0.02, 0.02, 0.1, 0.25};

  double weight(Severity s) const { return weights[static_cast<size_t>(s)]; }
};

// The eight dimensions in dimension order, plus their mean.
struct BeliefScores {
  double overall = 1.0;
  double schema_score = 1.0;
  double missingness_score = 1.0;
  double drift_score = 1.0;
  double leakage_score = 1.0;
  double lineage_score = 1.0;
  double sample_score = 1.0;
  double duplication_score = 1.0;
  double constraint_score = 1.0;

  static constexpr size_t kDimensions = 8;
  static constexpr size_t kDriftDimension = 2;
  // Dimension k (0 = schema ... 7 = constraint).
  double& dimension(size_t k);
  double dimension(size_t k) const;
};

struct BeliefReport {
  std::vector<std::string> assumptions;
  std::vector<std::string> suggested_next_checks;
  BeliefScores scores;
  std::map<std::string, std::string> severity_count_texts;  // severity name -> decimal count
};

}  // namespace belief

namespace algebra {

enum class ComposeOp : uint8_t { Min = 0, Max = 1, GeometricMean = 2, ArithmeticMean = 3 };

// x within [0, 1] when finite; 0 for infinities and NaN.
double clamp01(double x);

// Dimension by dimension op(a, b), each clamped to [0, 1]; overall is the mean of the result.
belief::BeliefScores compose(const belief::BeliefScores& a, const belief::BeliefScores& b,
                             const std::array<ComposeOp, belief::BeliefScores::kDimensions>& ops);

}  // namespace algebra

namespace api {

// Scores a validation report's findings, row count and column missingness under `model`.
belief::BeliefReport belief_report_from_osgrim_with_model(const OsgrimReport& report,
                                                          const belief::BeliefModel& model);

// Folds a drift comparison into beliefs scored from the training report: the drift dimension
// from the E903x findings' penalty, and the default drift assumption replaced by a count.
void fold_drift_into_beliefs(belief::BeliefReport& beliefs,
                             const drift::InductionRiskReport& drift_report);

}  // namespace api

}  // namespace tarvel_osgrim
