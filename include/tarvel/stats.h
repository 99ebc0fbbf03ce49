// Small numeric helpers shared by every check: quantiles, NaN-free sorting, Kahan sums.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tarvel {

// Non-NaN values sorted ascending in IEEE total order (-0.0 before +0.0); stable.
std::vector<double> sort_filter_nan(std::span<const double> values);

// Linear-interpolation quantile at position q*(n-1); absent for q outside [0,1], NaN q or no values.
std::optional<double> quantile_f64(std::span<const double> values, double q);

// The same quantile over values already sorted by sort_filter_nan.
std::optional<double> quantile_sorted(std::span<const double> sorted, double q);

// Several quantiles of one list, each equal to quantile_f64(values, q), found by selection
// instead of a full sort.
std::vector<std::optional<double>> quantiles_f64(std::span<const double> values,
                                                 std::span<const double> qs);

// Compensated summation; an addend of exactly 0.0 leaves the state unchanged.
class KahanSum {
 public:
  void add(double x) {
    if (x == 0.0) return;
    double y = x - c_;
    double t = sum_ + y;
    c_ = (t - sum_) - y;
    sum_ = t;
  }
  double sum() const { return sum_; }

 private:
  double sum_ = 0.0;
  double c_ = 0.0;
};

}  // namespace tarvel
