#include "tarvel/stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvel {

namespace {
// IEEE 754 total order on non-NaN values: -0.0 sorts before +0.0.
bool total_less(double a, double b) {
  if (a < b) return true;
  if (a > b) return false;
  return std::signbit(a) && !std::signbit(b);
}

// Unsigned keys whose integer order is the total order above, so selection compares integers.
uint64_t order_key(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return (b >> 63) != 0 ? ~b : b | (uint64_t{1} << 63);
}

double from_order_key(uint64_t k) {
  return std::bit_cast<double>((k >> 63) != 0 ? k & ~(uint64_t{1} << 63) : ~k);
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

std::vector<std::optional<double>> quantiles_f64(std::span<const double> values,
                                                 std::span<const double> qs) {
  // Keys equal in the total order come from bit-identical values, so a key at its rank gives
  // back exactly the value a sort would put there.
  std::vector<uint64_t> v;
  v.reserve(values.size());
  for (double x : values) {
    if (!std::isnan(x)) v.push_back(order_key(x));
  }
  std::vector<std::optional<double>> out(qs.size());
  if (v.empty()) return out;
  const size_t n = v.size();
  const double pos_scale = static_cast<double>(n) - 1.0;
  // Ranks every quantile reads, ascending and unique.
  std::vector<size_t> ranks;
  for (double q : qs) {
    if (std::isnan(q) || q < 0.0 || q > 1.0) continue;
    const double pos = q * pos_scale;
    ranks.push_back(static_cast<size_t>(std::floor(pos)));
    ranks.push_back(static_cast<size_t>(std::ceil(pos)));
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  // Each selection leaves everything before its rank no greater, so the next one only needs
  // the part after it; the values land where a full total-order sort would put them.
  size_t from = 0;
  for (size_t r : ranks) {
    std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(r), v.end());
    from = r + 1;
  }
  for (size_t i = 0; i < qs.size(); ++i) {
    const double q = qs[i];
    if (std::isnan(q) || q < 0.0 || q > 1.0) continue;
    if (n == 1) {
      out[i] = from_order_key(v[0]);
      continue;
    }
    const double pos = q * pos_scale;
    const double lo_f = std::floor(pos);
    const double lo_v = from_order_key(v[static_cast<size_t>(lo_f)]);
    const double hi_v = from_order_key(v[static_cast<size_t>(std::ceil(pos))]);
    out[i] = lo_v + (hi_v - lo_v) * (pos - lo_f);
  }
  return out;
}

}  // namespace tarvel
