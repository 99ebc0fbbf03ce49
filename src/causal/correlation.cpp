// Pearson correlations between every pair of numeric columns, NaN rows excluded pairwise.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarvel/causal.h"
#include "tarvel/stats.h"

namespace tarvel::causal {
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

// Compensated sum of `value(i)` over the rows that `used(i)` admits.
template <class Used, class Value>
double kahan_over(size_t n, Used used, Value value) {
  KahanSum sum;
  for (size_t i = 0; i < n; ++i) {
    if (used(i)) sum.add(value(i));
  }
  return sum.sum();
}

struct Moments {
  double mean_a, mean_b, sxx, syy, sxy;
};

Moments pair_moments(const NumericColumn& a, const NumericColumn& b, size_t used_rows) {
  const std::span<const double> x = a.values;
  const std::span<const double> y = b.values;
  const size_t n = x.size();
  const auto count = static_cast<double>(used_rows);
  if (!a.has_nan && !b.has_nan) {
    auto all = [](size_t) { return true; };
    const double sxy =
        kahan_over(n, all, [&](size_t i) { return (x[i] - a.mean) * (y[i] - b.mean); });
    return {a.mean, b.mean, a.sxx, b.sxx, sxy};
  }
  auto used = [&](size_t i) { return !std::isnan(x[i]) && !std::isnan(y[i]); };
  const double mean_a = kahan_over(n, used, [&](size_t i) { return x[i]; }) / count;
  const double mean_b = kahan_over(n, used, [&](size_t i) { return y[i]; }) / count;
  const double sxx =
      kahan_over(n, used, [&](size_t i) { return (x[i] - mean_a) * (x[i] - mean_a); });
  const double syy =
      kahan_over(n, used, [&](size_t i) { return (y[i] - mean_b) * (y[i] - mean_b); });
  const double sxy =
      kahan_over(n, used, [&](size_t i) { return (x[i] - mean_a) * (y[i] - mean_b); });
  return {mean_a, mean_b, sxx, syy, sxy};
}

// sqrt(sxx * syy), or absent when the pair has no usable variance. When both columns vary but
// the product leaves the double range (values near 1e100 or 1e-100), the square roots are
// multiplied instead, so such pairs are not lost; every other pair keeps the plain product.
std::optional<double> denominator(double sxx, double syy) {
  const double product = sxx * syy;
  double d = std::sqrt(product);
  if ((product == 0.0 || std::isinf(product)) && sxx > 0.0 && syy > 0.0) {
    d = std::sqrt(sxx) * std::sqrt(syy);
  }
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

std::vector<CorrelationFinding> numeric_correlations(const DataFrame& frame) {
  std::vector<CorrelationFinding> out;
  const size_t n_rows = frame.n_rows();
  if (n_rows < 2) return out;
  std::vector<NumericColumn> columns = numeric_columns(frame);
  for (NumericColumn& c : columns) {
    if (c.has_nan) continue;
    auto all = [](size_t) { return true; };
    const std::span<const double> x = c.values;
    c.mean =
        kahan_over(x.size(), all, [&](size_t i) { return x[i]; }) / static_cast<double>(x.size());
    c.sxx = kahan_over(x.size(), all, [&](size_t i) { return (x[i] - c.mean) * (x[i] - c.mean); });
  }
  for (size_t ia = 0; ia < columns.size(); ++ia) {
    for (size_t ib = ia + 1; ib < columns.size(); ++ib) {
      const NumericColumn& a = columns[ia];
      const NumericColumn& b = columns[ib];
      size_t used = a.values.size();
      if (a.has_nan || b.has_nan) {
        used = 0;
        for (size_t i = 0; i < a.values.size(); ++i) {
          used += !std::isnan(a.values[i]) && !std::isnan(b.values[i]);
        }
      }
      if (used < 2) continue;
      const Moments m = pair_moments(a, b, used);
      const std::optional<double> d = denominator(m.sxx, m.syy);
      if (!d) continue;
      out.push_back({std::string(a.name), std::string(b.name), m.sxy / *d, a.values.size()});
    }
  }
  return out;
}

}  // namespace tarvel::causal
