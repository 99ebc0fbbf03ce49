#include "tarvel/stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvel {

namespace {
// IEEE 754 total order on non-NaN values: -0.0 sorts before +0.0.
bool total_less(double a, double b) {
  if (a < b) return true;
  if (a > b) return false;
  return std::signbit(a) && !std::signbit(b);
}
}  // namespace

std::vector<double> sort_filter_nan(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values) {
    if (!std::isnan(v)) out.push_back(v);
  }
  // Values equal under the total order are bit-identical, so an unstable sort is
  // indistinguishable from a stable one here.
  std::sort(out.begin(), out.end(), total_less);
  return out;
}

std::optional<double> quantile_sorted(std::span<const double> sorted, double q) {
  if (std::isnan(q) || q < 0.0 || q > 1.0 || sorted.empty()) return std::nullopt;
  if (sorted.size() == 1) return sorted[0];
  const double pos = q * (static_cast<double>(sorted.size()) - 1.0);
  const double lo_f = std::floor(pos);
  const size_t lo = static_cast<size_t>(lo_f);
  const size_t hi = static_cast<size_t>(std::ceil(pos));
  const double frac = pos - lo_f;
  return sorted[lo] + (sorted[hi] - sorted[lo]) * frac;
}

std::optional<double> quantile_f64(std::span<const double> values, double q) {
  if (std::isnan(q) || q < 0.0 || q > 1.0) return std::nullopt;
  return quantile_sorted(sort_filter_nan(values), q);
}

}  // namespace tarvel
