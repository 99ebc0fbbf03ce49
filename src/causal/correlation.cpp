// Pearson correlations between every pair of numeric columns, NaN rows excluded pairwise.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarvel/causal.h"
#include "tarvel/stats.h"

namespace tarvel_osgrim::causal {
namespace {

struct NumericColumn {
  std::string_view name;
  std::span<const double> values;  // a Float column's own values, or `widened`
  std::vector<double> widened;     // an Int column's values as the nearest doubles
  bool has_nan = false;
  // Mean and sum of squared deviations over every row; a pair of NaN-free columns uses all
  // rows, so these equal what the pair would compute and are summed once per column.
  double mean = 0.0;
  double sxx = 0.0;
};

std::vector<NumericColumn> numeric_columns(const DataFrame& frame) {
  std::vector<NumericColumn> out;
  for (const auto& [name, column] : frame.columns()) {
    NumericColumn c;
    c.name = name;
    if (const auto* f = column.get_if<FloatColumn>()) {
      c.values = f->values;
      c.has_nan =
          std::any_of(c.values.begin(), c.values.end(), [](double v) { return std::isnan(v); });
    } else if (const auto* i = column.get_if<IntColumn>()) {
      c.widened.reserve(i->values.size());
      for (int64_t v : i->values) c.widened.push_back(static_cast<double>(v));
      c.values = c.widened;  // the buffer stays put when the record moves
    } else {
      continue;
    }
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const NumericColumn& a, const NumericColumn& b) { return a.name < b.name; });
  return out;
}

// sxy / sqrt(sxx * syy), or absent when the pair has no usable variance. When both columns vary
// but the product leaves the normal double range (values near 1e100 or 1e-80), the square roots
// are multiplied instead: an overflowing or vanished product would lose the pair, and a
// subnormal one keeps too few bits for its square root. Every other pair keeps the plain product.
std::optional<double> pearson(double sxx, double syy, double sxy) {
  const double product = sxx * syy;
  double d = std::sqrt(product);
  if ((product < std::numeric_limits<double>::min() || std::isinf(product)) && sxx > 0.0 &&
      syy > 0.0) {
    d = std::sqrt(sxx) * std::sqrt(syy);
  }
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  return sxy / d;
}

// Mean and sum of squared deviations of a NaN-free column, kept for its NaN-free pairs.
void summarise(NumericColumn& c) {
  KahanSum sum;
  for (double v : c.values) sum.add(v);
  c.mean = sum.sum() / static_cast<double>(c.values.size());
  KahanSum sxx;
  for (double v : c.values) sxx.add((v - c.mean) * (v - c.mean));
  c.sxx = sxx.sum();
}

// sxy of NaN-free `a` against each of the K NaN-free columns `bs`, in one pass: the K
// independent sums hide each other's latency, and each still takes its addends in row order.
template <size_t K>
void cross_sums(const NumericColumn& a, const NumericColumn* const* bs, double* out) {
  std::array<KahanSum, K> sums;
  const size_t n = a.values.size();
  for (size_t i = 0; i < n; ++i) {
    const double dx = a.values[i] - a.mean;
    for (size_t j = 0; j < K; ++j) sums[j].add(dx * (bs[j]->values[i] - bs[j]->mean));
  }
  for (size_t j = 0; j < K; ++j) out[j] = sums[j].sum();
}

// r of a pair with NaN rows, over the rows where neither value is NaN; absent with fewer than
// two such rows or without usable variance. Sums sharing a loop take their addends in row
// order, as they would in loops of their own.
std::optional<double> pair_r_with_nan(const NumericColumn& a, const NumericColumn& b) {
  const std::span<const double> x = a.values;
  const std::span<const double> y = b.values;
  const size_t n = x.size();
  auto usable = [&](size_t i) { return !std::isnan(x[i]) && !std::isnan(y[i]); };
  size_t used = 0;
  KahanSum sum_x, sum_y;
  for (size_t i = 0; i < n; ++i) {
    if (!usable(i)) continue;
    ++used;
    sum_x.add(x[i]);
    sum_y.add(y[i]);
  }
  if (used < 2) return std::nullopt;
  const double mean_x = sum_x.sum() / static_cast<double>(used);
  const double mean_y = sum_y.sum() / static_cast<double>(used);
  KahanSum sxx, syy, sxy;
  for (size_t i = 0; i < n; ++i) {
    if (!usable(i)) continue;
    const double dx = x[i] - mean_x;
    const double dy = y[i] - mean_y;
    sxx.add(dx * dx);
    syy.add(dy * dy);
    sxy.add(dx * dy);
  }
  return pearson(sxx.sum(), syy.sum(), sxy.sum());
}

// r of `a` with each column after it in `columns`, in that order.
std::vector<std::optional<double>> correlations_of(const std::vector<NumericColumn>& columns,
                                                   size_t ia) {
  const NumericColumn& a = columns[ia];
  std::vector<std::optional<double>> r(columns.size() - ia - 1);
  std::vector<const NumericColumn*> clean;  // NaN-free partners, when `a` is NaN-free too
  std::vector<size_t> slots;
  for (size_t ib = ia + 1; ib < columns.size(); ++ib) {
    const NumericColumn& b = columns[ib];
    if (a.has_nan || b.has_nan) {
      r[ib - ia - 1] = pair_r_with_nan(a, b);
    } else {
      clean.push_back(&b);
      slots.push_back(ib - ia - 1);
    }
  }
  constexpr size_t kBlock = 4;
  std::vector<double> sxy(clean.size());
  size_t j = 0;
  for (; j + kBlock <= clean.size(); j += kBlock) cross_sums<kBlock>(a, &clean[j], &sxy[j]);
  for (; j < clean.size(); ++j) cross_sums<1>(a, &clean[j], &sxy[j]);
  for (size_t k = 0; k < clean.size(); ++k) r[slots[k]] = pearson(a.sxx, clean[k]->sxx, sxy[k]);
  return r;
}

}  // namespace

std::vector<CorrelationFinding> numeric_correlations(const DataFrame& frame) {
  std::vector<CorrelationFinding> out;
  if (frame.n_rows() < 2) return out;
  std::vector<NumericColumn> columns = numeric_columns(frame);
  for (NumericColumn& c : columns) {
    if (!c.has_nan) summarise(c);
  }
  for (size_t ia = 0; ia < columns.size(); ++ia) {
    const std::vector<std::optional<double>> r = correlations_of(columns, ia);
    for (size_t k = 0; k < r.size(); ++k) {
      if (!r[k]) continue;
      const NumericColumn& b = columns[ia + 1 + k];
      out.push_back(
          {std::string(columns[ia].name), std::string(b.name), *r[k], columns[ia].values.size()});
    }
  }
  return out;
}

}  // namespace tarvel_osgrim::causal
