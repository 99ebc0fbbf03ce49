// Belief scoring of a validation report, and the drift comparison folded into those beliefs.
#include "tarvel/belief.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tarvel/stats.h"

namespace tarvel_osgrim {
namespace {

using algebra::clamp01;
using algebra::ComposeOp;
using belief::BeliefModel;
using belief::BeliefReport;
using belief::BeliefScores;

// A finding counts towards a group only when its code equals one of these strings exactly.
constexpr std::string_view kDuplicationCodes[] = {"E9003", "E9004"};
constexpr std::string_view kSchemaCodes[] = {"E9017", "E9020", "E9021", "E9022", "E9023", "E9080",
                                             "E9081", "E9082", "E9083", "E9084", "E9085", "E9086"};
constexpr std::string_view kConstraintCodes[] = {"E9014", "E9016", "E9090",
                                                 "E9091", "E9092", "E9093"};

// Composing with Min against a vector that is 1.0 everywhere but one dimension copies that
// dimension's score in and leaves the others as they were.
constexpr std::array<ComposeOp, BeliefScores::kDimensions> kAllMin = {
    ComposeOp::Min, ComposeOp::Min, ComposeOp::Min, ComposeOp::Min,
    ComposeOp::Min, ComposeOp::Min, ComposeOp::Min, ComposeOp::Min};

// fold_drift_into_beliefs drops every assumption starting with this text, so the default drift
// assumption added below must keep it as its prefix.
constexpr std::string_view kDefaultDriftAssumption = "drift_score = 1.0";

// A summed penalty bounded to [0, 1]; a NaN sum stays NaN, so its score clamps to 0.
double bounded_penalty(double sum) { return nan_min(1.0, nan_max(0.0, sum)); }

// 1 - bounded penalty of the findings whose code is one of `codes`.
template <size_t N>
double group_score(const OsgrimReport& report, const BeliefModel& model,
                   const std::string_view (&codes)[N]) {
  double sum = 0.0;
  for (const ValidationFinding& f : report.findings) {
    if (std::find(std::begin(codes), std::end(codes), f.code) != std::end(codes)) {
      sum += model.weight(f.severity);
    }
  }
  // For example, two matching findings each weighted 0.3 sum to 0.6 and give a score of 0.4. A sum
  // of 1 or more gives 0.
  return clamp01(1.0 - bounded_penalty(sum));
}

// Every dimension 1.0 but dimension k, which is `score`; overall is their mean.
BeliefScores one_dimension(size_t k, double score) {
  BeliefScores v;
  v.dimension(k) = score;
  double sum = 0.0;
  for (size_t d = 0; d < BeliefScores::kDimensions; ++d) sum += v.dimension(d);
  // As in compose, 0.125 averages the eight dimensions.
  v.overall = sum * 0.125;
  return v;
}

}  // namespace

belief::BeliefReport api::belief_report_from_osgrim_with_model(const OsgrimReport& report,
                                                               const BeliefModel& model) {
  BeliefScores dims;
  // With no column beliefs there is nothing missing, so the score starts at 1.
  double m = 1.0;
  if (!report.column_beliefs.empty()) {
    double missing = 0.0;
    for (const auto& entry : report.column_beliefs) missing += entry.second.missing_fraction;
    // This is the mean missing fraction over columns. For example, fractions 0.1 and 0.3 give m =
    // 1 - 0.2 = 0.8.
    m = 1.0 - missing / static_cast<double>(report.column_beliefs.size());
  }
  dims.missingness_score = clamp01(m);
  dims.schema_score = group_score(report, model, kSchemaCodes);
  dims.duplication_score = group_score(report, model, kDuplicationCodes);
  dims.constraint_score = group_score(report, model, kConstraintCodes);
  // The score rises from 0 at zero rows towards 1. For example, 100 rows give 100 / 43.281 ≈ 2.31
  // and 1 - e^-2.31 ≈ 0.90.
  dims.sample_score = clamp01(1.0 - std::exp(-static_cast<double>(report.input.n_rows) / 43.281));

  BeliefReport out;
  // Folding each dimension in through compose clamps every score and recomputes overall.
  // Dimensions never set above (drift, leakage, lineage) keep the value dims was constructed with.
  out.scores = one_dimension(0, dims.dimension(0));
  for (size_t k = 1; k < BeliefScores::kDimensions; ++k) {
    out.scores = algebra::compose(out.scores, one_dimension(k, dims.dimension(k)), kAllMin);
  }

  // The report's own assumptions come first. The defaults are appended after them.
  out.assumptions = report.assumptions;
  out.assumptions.emplace_back("drift_score = 1.0 by default (no comparison dataframe supplied)");
  out.assumptions.emplace_back(
      "leakage_score = 1.0 by default (Osgrim v0 does not infer leakage automatically)");
  out.assumptions.emplace_back("lineage_score = 1.0 by default (no lineage graph supplied)");

  const SeverityCounts& c = report.counts;
  out.severity_count_texts = {{"info", std::to_string(c.info)},
                              {"notice", std::to_string(c.notice)},
                              {"warning", std::to_string(c.warning)},
                              {"error", std::to_string(c.error)}};

  const BeliefScores& s = out.scores;
  // Missingness and duplication tolerate a score down to 0.9, while schema and constraint flag any
  // penalty at all. The checks read the composed scores, not dims.
  if (s.missingness_score < 0.9) {
    out.suggested_next_checks.emplace_back("address missingness with imputation or filtering");
  }
  if (s.duplication_score < 0.9) {
    out.suggested_next_checks.emplace_back("deduplicate before training or analysis");
  }
  if (s.schema_score < 1.0) {
    out.suggested_next_checks.emplace_back("align actual schema with expected schema");
  }
  if (s.constraint_score < 1.0) {
    out.suggested_next_checks.emplace_back("triage impossible-value violations");
  }
  return out;
}

// This expects a report already built by belief_report_from_osgrim_with_model. Min composition
// means drift can only lower the current drift score, leaves the other dimensions as they were and
// recomputes overall. A second call finds no default assumption left to erase, adds another
// derived assumption and keeps the lower of the two drift scores.
void api::fold_drift_into_beliefs(BeliefReport& beliefs,
                                  const drift::InductionRiskReport& drift_report) {
  // The weights are fixed: a caller's belief model never reaches the drift dimension.
  const BeliefModel weights;
  double sum = 0.0;
  for (const ValidationFinding& f : drift_report.findings) {
    // This is a prefix test, so any code beginning E903 counts, not only a fixed list.
    if (f.code.starts_with("E903")) sum += weights.weight(f.severity);
  }
  const double drift = clamp01(1.0 - bounded_penalty(sum));
  beliefs.scores = algebra::compose(beliefs.scores,
                                    one_dimension(BeliefScores::kDriftDimension, drift), kAllMin);

  // This removes every matching assumption, including any that were copied from the report's own
  // assumptions.
  std::erase_if(beliefs.assumptions,
                [](const std::string& a) { return a.starts_with(kDefaultDriftAssumption); });
  beliefs.assumptions.push_back("drift_score derived from comparison (" +
                                std::to_string(drift_report.findings.size()) + " drift findings)");
}

}  // namespace tarvel_osgrim
