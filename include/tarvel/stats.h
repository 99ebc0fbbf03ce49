// Small numeric helpers shared by every check: quantiles, NaN-free sorting, Kahan sums.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvel_osgrim {

// The canonical quiet NaN (sign 0, payload 0): the one NaN bit pattern the system creates.
inline constexpr double kCanonicalNaN = std::bit_cast<double>(uint64_t{0x7ff8000000000000});

// Unsigned keys whose integer order is the IEEE total order of doubles (-0.0 before +0.0);
// equal keys are bit-identical values.
inline uint64_t total_order_key(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return (b >> 63) != 0 ? ~b : b | (uint64_t{1} << 63);
}

// min and max that give NaN when either operand is NaN, so a NaN never passes for a bound
// (std::min and std::max return whichever operand comes first).
inline double nan_min(double a, double b) { return std::isnan(a) || a < b ? a : b; }
inline double nan_max(double a, double b) { return std::isnan(a) || a > b ? a : b; }
inline double from_total_order_key(uint64_t k) {
  return std::bit_cast<double>((k >> 63) != 0 ? k & ~(uint64_t{1} << 63) : ~k);
}

// Total-order keys of the non-NaN values, ascending.
std::vector<uint64_t> sorted_total_order_keys(std::span<const double> values);

// Non-NaN values sorted ascending in IEEE total order (-0.0 before +0.0); stable.
std::vector<double> sort_filter_nan(std::span<const double> values);

// Quantiles are defined for q in [0, 1] only.
inline bool valid_quantile_q(double q) { return !std::isnan(q) && q >= 0.0 && q <= 1.0; }

// Quantile q of n values in ascending order, value_at(rank) giving the value at a rank: linear
// interpolation between the ranks floor(pos) and ceil(pos), pos = q*(n-1), in exactly the form
// lo + (hi - lo) * frac, so that every quantile of the system agrees to the bit; absent for an
// invalid q or n = 0; a single value is returned as it is.
template <class At>
std::optional<double> quantile_of_sorted(double q, size_t n, At value_at) {
  if (!valid_quantile_q(q) || n == 0) return std::nullopt;
  if (n == 1) return value_at(size_t{0});
  const double pos = q * (static_cast<double>(n) - 1.0);
  const double lo_f = std::floor(pos);
  const double lo_v = value_at(static_cast<size_t>(lo_f));
  const double hi_v = value_at(static_cast<size_t>(std::ceil(pos)));
  return lo_v + (hi_v - lo_v) * (pos - lo_f);
}

// Linear-interpolation quantile at position q*(n-1); absent for q outside [0,1], NaN q or no
// values.
std::optional<double> quantile_f64(std::span<const double> values, double q);

// Several quantiles of one list, each equal to quantile_f64(values, q), found by selection
// instead of a full sort.
std::vector<std::optional<double>> quantiles_f64(std::span<const double> values,
                                                 std::span<const double> qs);

// Most distinct keys a hash table should count for a column of n values before sorting wins:
// a sixteenth of the rows (so mostly distinct columns switch early), within [1024, 65536].
inline size_t hashed_distinct_limit(size_t n) {
  return n / 16 < 1024 ? 1024 : n / 16 > (size_t{1} << 16) ? size_t{1} << 16 : n / 16;
}

// Stable least-significant-digit radix sort of items by a 64-bit key(item), 11 bits per pass
// (six passes for full keys, with tables that stay in cache); a digit that is the same in
// every key costs no pass, so narrow ranges sort in fewer passes.
template <class T, class Key>
void radix_sort(std::vector<T>& items, Key key) {
  constexpr int kBits = 11;
  constexpr int kPasses = (64 + kBits - 1) / kBits;
  constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
  const size_t n = items.size();
  if (n == 0) return;
  // Digits above the highest set bit of any key are zero everywhere: no histogram, no pass.
  uint64_t any = 0;
  for (const T& item : items) any |= key(item);
  int passes = 0;
  while (passes < kPasses && (any >> (kBits * passes)) != 0) ++passes;
  std::vector<std::array<size_t, kMask + 1>> hist(static_cast<size_t>(passes));
  for (auto& h : hist) h.fill(0);
  for (const T& item : items) {
    const uint64_t k = key(item);
    for (int d = 0; d < passes; ++d) ++hist[static_cast<size_t>(d)][(k >> (kBits * d)) & kMask];
  }
  std::vector<T> buffer(n);
  const uint64_t first = key(items[0]);
  for (int d = 0; d < passes; ++d) {
    std::array<size_t, kMask + 1>& h = hist[static_cast<size_t>(d)];
    if (h[(first >> (kBits * d)) & kMask] == n) continue;
    size_t offset = 0;
    for (size_t& c : h) {
      const size_t count = c;
      c = offset;
      offset += count;
    }
    for (const T& item : items) buffer[h[(key(item) >> (kBits * d)) & kMask]++] = item;
    items.swap(buffer);
  }
}

// One compensated addition: the sum and compensation after adding x to `sum` with compensation
// `c`. T is double, or a vector of doubles whose lanes are independent sums.
template <class T>
struct KahanStep {
  T sum;
  T c;
};
template <class T>
inline KahanStep<T> kahan_step(T sum, T c, T x) {
  const T y = x - c;
  const T t = sum + y;
  return {t, (t - sum) - y};
}

// Compensated summation; an addend of exactly 0.0 leaves the state unchanged.
class KahanSum {
 public:
  void add(double x) {
    if (x == 0.0) return;
    const KahanStep<double> next = kahan_step(sum_, c_, x);
    sum_ = next.sum;
    c_ = next.c;
  }
  double sum() const { return sum_; }

 private:
  double sum_ = 0.0;
  double c_ = 0.0;
};

}  // namespace tarvel_osgrim

// The names of the stats module under its own namespace.
namespace tarvel_osgrim::stats {
using tarvel_osgrim::sort_filter_nan;
using tarvel_osgrim::quantile_f64;
using tarvel_osgrim::quantiles_f64;
using tarvel_osgrim::KahanSum;
}  // namespace tarvel_osgrim::stats
