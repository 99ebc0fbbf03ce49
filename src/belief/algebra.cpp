// The score algebra: clamp01 and the dimension-wise composition of two score vectors.
#include <cmath>

#include "tarvel/belief.h"
#include "tarvel/stats.h"

namespace tarvel_osgrim {

namespace {

constexpr double belief::BeliefScores::*kDimensionMembers[belief::BeliefScores::kDimensions] = {
    &belief::BeliefScores::schema_score,      &belief::BeliefScores::missingness_score,
    &belief::BeliefScores::drift_score,       &belief::BeliefScores::leakage_score,
    &belief::BeliefScores::lineage_score,     &belief::BeliefScores::sample_score,
    &belief::BeliefScores::duplication_score, &belief::BeliefScores::constraint_score,
};

}  // namespace

double& belief::BeliefScores::dimension(size_t k) { return this->*kDimensionMembers[k]; }

double belief::BeliefScores::dimension(size_t k) const { return this->*kDimensionMembers[k]; }

// NaN and both infinities map to 0 rather than to a bound. Finite values are pinned to [0, 1]: for
// example 1.7 gives 1, -0.2 gives 0 and 0.4 stays 0.4.
double algebra::clamp01(double x) {
  return std::isfinite(x) ? std::min(1.0, std::max(0.0, x)) : 0.0;
}

// Each output dimension k combines a's and b's dimension k with ops[k] and then clamps the result.
// The inputs' own overall values are ignored, because overall is recomputed from the new
// dimensions.
belief::BeliefScores algebra::compose(
    const belief::BeliefScores& a, const belief::BeliefScores& b,
    const std::array<ComposeOp, belief::BeliefScores::kDimensions>& ops) {
  belief::BeliefScores out;
  double sum = 0.0;
  for (size_t k = 0; k < belief::BeliefScores::kDimensions; ++k) {
    // NaN survives this bounding step; only the final clamp01 turns it into 0.
    const double x = nan_min(1.0, nan_max(0.0, a.dimension(k)));
    const double y = nan_min(1.0, nan_max(0.0, b.dimension(k)));
    double r = 0.0;
    switch (ops[k]) {
      case ComposeOp::Min:  // a NaN operand yields to the other
        r = std::isnan(x) ? y : std::isnan(y) ? x : std::min(x, y);
        break;
      case ComposeOp::Max:
        r = std::isnan(x) ? y : std::isnan(y) ? x : std::max(x, y);
        break;
      case ComposeOp::GeometricMean:
        // NaN is not special-cased here, so a NaN operand makes r NaN and clamp01 turns it into 0.
        // For example, x = 0.25 and y = 1 give 0.5.
        r = std::sqrt(x * y);
        break;
      case ComposeOp::ArithmeticMean:
        r = (x + y) * 0.5;
        break;
    }
    out.dimension(k) = clamp01(r);
    sum += out.dimension(k);
  }
  // 0.125 is 1/8, so overall is the plain mean of the eight dimensions listed in
  // kDimensionMembers.
  out.overall = sum * 0.125;
  return out;
}

}  // namespace tarvel_osgrim
