// Pearson correlations between every pair of numeric columns, NaN rows excluded pairwise.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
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
  size_t nan_count = 0;
  // For a column almost all NaN, bit i % 64 of word i / 64 set where row i is not NaN: its
  // pairs skip the runs of 64 rows where they have no usable row. Empty otherwise, where such
  // runs would be too rare to pay for the bits.
  std::vector<uint64_t> not_nan_bits;
  // Mean and sum of squared deviations over every row; a pair of NaN-free columns uses all
  // rows, so these equal what the pair would compute and are summed once per column.
  double mean = 0.0;
  double sxx = 0.0;
};

// A Float column with fewer values than one per this many rows gets its not-NaN bits.
constexpr size_t kRowsPerValueForBits = 16;

std::vector<NumericColumn> numeric_columns(const DataFrame& frame) {
  std::vector<NumericColumn> out;
  for (const auto& [name, column] : frame.columns()) {
    NumericColumn c;
    c.name = name;
    if (const auto* f = column.get_if<FloatColumn>()) {
      c.values = f->values;
      c.nan_count = static_cast<size_t>(
          std::count_if(c.values.begin(), c.values.end(), [](double v) { return std::isnan(v); }));
      if ((c.values.size() - c.nan_count) * kRowsPerValueForBits < c.values.size()) {
        c.not_nan_bits.assign((c.values.size() + 63) / 64, 0);
        for (size_t i = 0; i < c.values.size(); ++i) {
          c.not_nan_bits[i / 64] |= uint64_t{!std::isnan(c.values[i])} << (i % 64);
        }
      }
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

// Two doubles side by side, one independent sum per lane: every lane operation is the scalar
// IEEE operation (GCC and Clang vector extensions), so a lane gets the bits a scalar loop would.
using Vec2 = double __attribute__((vector_size(2 * sizeof(double))));
// Lane masks, all bits set where a condition holds. Comparison results are taken as plain bits
// at once: combined as they are, GCC rebuilds them lane by lane through general registers.
using Bits2 = uint64_t __attribute__((vector_size(2 * sizeof(uint64_t))));

Bits2 bits(decltype(Vec2{} == Vec2{}) compared) { return std::bit_cast<Bits2>(compared); }

Bits2 not_nan(Vec2 x) { return bits(x == x); }

Vec2 select(Bits2 take, Vec2 a, Vec2 b) {
  return std::bit_cast<Vec2>((std::bit_cast<Bits2>(a) & take) | (std::bit_cast<Bits2>(b) & ~take));
}

bool all_lanes(Bits2 m) { return (m[0] & m[1]) == ~uint64_t{0}; }

constexpr Bits2 kEveryLane = {~uint64_t{0}, ~uint64_t{0}};

// A compensated sum per lane.
struct LaneSums {
  Vec2 sum = {0.0, 0.0};
  Vec2 c = {0.0, 0.0};
  // Adds x in every lane.
  void add(Vec2 x) {
    const KahanStep<Vec2> next = kahan_step(sum, c, x);
    sum = next.sum;
    c = next.c;
  }
  // Adds x in the lanes where `take` is set; the others keep sum and compensation as they were
  // (adding 0.0 instead would move a nonzero compensation into the sum).
  void add_where(Vec2 x, Bits2 take) {
    const KahanStep<Vec2> next = kahan_step(sum, c, x);
    sum = select(take, next.sum, sum);
    c = select(take, next.c, c);
  }
};

// Adds one row to each of K lane sums, sums[k] taking addends[k] in the lanes where `usable` is
// set and the addend is not exactly 0.0. With `mostly_full`, a row that every lane takes whole
// is added by the plain steps, and only the others select lane by lane: cheaper where NaN are
// rare, while frequent NaN rows would cost more in mispredicted branches than the selects.
template <size_t K>
void add_row(const std::array<LaneSums*, K>& sums, const std::array<Vec2, K>& addends,
             Bits2 usable, bool mostly_full) {
  std::array<Bits2, K> take;
  Bits2 all = usable;
  for (size_t k = 0; k < K; ++k) {
    take[k] = usable & bits(addends[k] != Vec2{});
    all &= take[k];
  }
  if (mostly_full && all_lanes(all)) {
    for (size_t k = 0; k < K; ++k) sums[k]->add(addends[k]);
  } else {
    for (size_t k = 0; k < K; ++k) sums[k]->add_where(addends[k], take[k]);
  }
}

// Row i of the columns in lanes 2v and 2v + 1.
template <size_t N>
Vec2 lanes_at(const std::array<const double*, N>& columns, size_t v, size_t i) {
  return Vec2{columns[2 * v][i], columns[2 * v + 1][i]};
}

// Calls `block` on the items N at a time, a short last group filled up with `filler(its first)`.
template <size_t N, class T, class Filler, class Block>
void in_blocks(const std::vector<T>& items, Filler filler, Block block) {
  for (size_t k = 0; k < items.size(); k += N) {
    std::array<T, N> group;
    for (size_t j = 0; j < N; ++j) {
      group[j] = k + j < items.size() ? items[k + j] : filler(items[k]);
    }
    block(group);
  }
}

// Blocks run several sums side by side, each still taking its addends in row order, exactly as
// alone in a scalar loop: sharing the loop only hides the latency of each compensated sum
// behind the others. A block holds 2 * its vectors columns or pairs.
constexpr size_t kColumnVectors = 4;
constexpr size_t kCleanPairVectors = 4;
constexpr size_t kNaNPairVectors = 2;  // five sums per pair: more would not fit the registers

// Mean and sum of squared deviations of NaN-free columns, one per lane. A pair of NaN-free
// columns uses every row, so these equal what the pair would compute.
void summarise_block(const std::array<NumericColumn*, 2 * kColumnVectors>& columns) {
  constexpr size_t kV = kColumnVectors;
  const size_t n = columns[0]->values.size();
  std::array<const double*, 2 * kV> xs;
  for (size_t j = 0; j < xs.size(); ++j) xs[j] = columns[j]->values.data();
  std::array<LaneSums, kV> sum;
  for (size_t i = 0; i < n; ++i) {
    for (size_t v = 0; v < kV; ++v) add_row<1>({&sum[v]}, {lanes_at(xs, v, i)}, kEveryLane, true);
  }
  const Vec2 count = {static_cast<double>(n), static_cast<double>(n)};
  std::array<Vec2, kV> mean;
  for (size_t v = 0; v < kV; ++v) mean[v] = sum[v].sum / count;
  std::array<LaneSums, kV> sxx;
  for (size_t i = 0; i < n; ++i) {
    for (size_t v = 0; v < kV; ++v) {
      const Vec2 d = lanes_at(xs, v, i) - mean[v];
      add_row<1>({&sxx[v]}, {d * d}, kEveryLane, true);
    }
  }
  for (size_t j = 0; j < columns.size(); ++j) {
    columns[j]->mean = mean[j / 2][j % 2];
    columns[j]->sxx = sxx[j / 2].sum[j % 2];
  }
}

struct Pair {
  const NumericColumn* a;
  const NumericColumn* b;
  std::optional<double>* r;
};

// r of pairs of NaN-free columns, one per lane, from their columns' means and sxx.
void clean_pair_block(const std::array<Pair, 2 * kCleanPairVectors>& pairs) {
  constexpr size_t kV = kCleanPairVectors;
  const size_t n = pairs[0].a->values.size();
  std::array<const double*, 2 * kV> xs, ys;
  for (size_t j = 0; j < pairs.size(); ++j) {
    xs[j] = pairs[j].a->values.data();
    ys[j] = pairs[j].b->values.data();
  }
  std::array<Vec2, kV> mean_x, mean_y;
  for (size_t v = 0; v < kV; ++v) {
    mean_x[v] = Vec2{pairs[2 * v].a->mean, pairs[2 * v + 1].a->mean};
    mean_y[v] = Vec2{pairs[2 * v].b->mean, pairs[2 * v + 1].b->mean};
  }
  std::array<LaneSums, kV> sxy;
  for (size_t i = 0; i < n; ++i) {
    for (size_t v = 0; v < kV; ++v) {
      const Vec2 dx = lanes_at(xs, v, i) - mean_x[v];
      const Vec2 dy = lanes_at(ys, v, i) - mean_y[v];
      add_row<1>({&sxy[v]}, {dx * dy}, kEveryLane, true);
    }
  }
  for (size_t j = 0; j < pairs.size(); ++j) {
    *pairs[j].r = pearson(pairs[j].a->sxx, pairs[j].b->sxx, sxy[j / 2].sum[j % 2]);
  }
}

// Lanes whose columns hold at most one NaN per this many rows try the plain steps first.
constexpr size_t kRowsPerNaN = 16;

uint64_t not_nan_word(const NumericColumn& c, size_t w) {
  return c.not_nan_bits.empty() ? ~uint64_t{0} : c.not_nan_bits[w];
}

// Calls row(i) for each row i < n of the 64-row words marked live, in order; a run of live
// words is one loop.
template <class Row>
void for_live_rows(const std::vector<uint8_t>& live, size_t n, Row row) {
  size_t w = 0;
  while (w < live.size()) {
    if (!live[w]) {
      ++w;
      continue;
    }
    const size_t first = w;
    while (w < live.size() && live[w]) ++w;
    const size_t end = std::min(n, 64 * w);
    for (size_t i = 64 * first; i < end; ++i) row(i);
  }
}

// r of pairs with NaN rows, one per lane, over the rows where neither value is NaN; absent with
// fewer than two such rows or without usable variance.
void nan_pair_block(const std::array<Pair, 2 * kNaNPairVectors>& pairs) {
  constexpr size_t kV = kNaNPairVectors;
  const size_t n = pairs[0].a->values.size();
  std::array<const double*, 2 * kV> xs, ys;
  for (size_t j = 0; j < pairs.size(); ++j) {
    xs[j] = pairs[j].a->values.data();
    ys[j] = pairs[j].b->values.data();
  }
  std::array<bool, kV> mostly_full;
  for (size_t v = 0; v < kV; ++v) {
    size_t nan = 0;
    for (size_t j = 2 * v; j < 2 * v + 2; ++j) nan += pairs[j].a->nan_count + pairs[j].b->nan_count;
    mostly_full[v] = nan * kRowsPerNaN <= n;
  }
  // 64 rows where no pair of the block has a usable row change no sum and are skipped whole:
  // most rows, where the columns are almost all NaN.
  std::vector<uint8_t> live((n + 63) / 64);
  for (size_t w = 0; w < live.size(); ++w) {
    uint64_t usable = 0;
    for (const Pair& p : pairs) usable |= not_nan_word(*p.a, w) & not_nan_word(*p.b, w);
    live[w] = usable != 0;
  }
  std::array<Bits2, kV> used{};
  std::array<LaneSums, kV> sum_x, sum_y;
  for_live_rows(live, n, [&](size_t i) {
    for (size_t v = 0; v < kV; ++v) {
      const Vec2 x = lanes_at(xs, v, i);
      const Vec2 y = lanes_at(ys, v, i);
      const Bits2 usable = not_nan(x) & not_nan(y);
      used[v] -= usable;  // all bits set: one more row
      add_row<2>({&sum_x[v], &sum_y[v]}, {x, y}, usable, mostly_full[v]);
    }
  });
  std::array<Vec2, kV> mean_x, mean_y;
  for (size_t v = 0; v < kV; ++v) {
    const Vec2 count = {static_cast<double>(used[v][0]), static_cast<double>(used[v][1])};
    mean_x[v] = sum_x[v].sum / count;
    mean_y[v] = sum_y[v].sum / count;
  }
  std::array<LaneSums, kV> sxx, syy, sxy;
  for_live_rows(live, n, [&](size_t i) {
    for (size_t v = 0; v < kV; ++v) {
      const Vec2 x = lanes_at(xs, v, i);
      const Vec2 y = lanes_at(ys, v, i);
      const Bits2 usable = not_nan(x) & not_nan(y);
      const Vec2 dx = x - mean_x[v];
      const Vec2 dy = y - mean_y[v];
      add_row<3>({&sxx[v], &syy[v], &sxy[v]}, {dx * dx, dy * dy, dx * dy}, usable,
                 mostly_full[v]);
    }
  });
  for (size_t j = 0; j < pairs.size(); ++j) {
    const size_t v = j / 2, lane = j % 2;
    if (used[v][lane] < 2) continue;
    *pairs[j].r = pearson(sxx[v].sum[lane], syy[v].sum[lane], sxy[v].sum[lane]);
  }
}

}  // namespace

std::vector<CorrelationFinding> numeric_correlations(const DataFrame& frame) {
  std::vector<CorrelationFinding> out;
  if (frame.n_rows() < 2) return out;
  std::vector<NumericColumn> columns = numeric_columns(frame);
  std::vector<NumericColumn*> nan_free;
  for (NumericColumn& c : columns) {
    if (c.nan_count == 0) nan_free.push_back(&c);
  }
  in_blocks<2 * kColumnVectors>(nan_free, [](NumericColumn* first) { return first; },
                                summarise_block);
  // r[ia][k]: the pair of column ia with column ia + 1 + k.
  std::vector<std::vector<std::optional<double>>> r(columns.size());
  std::vector<Pair> clean, with_nan;
  for (size_t ia = 0; ia < columns.size(); ++ia) {
    r[ia].resize(columns.size() - ia - 1);
    for (size_t ib = ia + 1; ib < columns.size(); ++ib) {
      const Pair pair{&columns[ia], &columns[ib], &r[ia][ib - ia - 1]};
      (columns[ia].nan_count + columns[ib].nan_count == 0 ? clean : with_nan).push_back(pair);
    }
  }
  std::optional<double> scratch;  // the r of the pairs that fill up a last block
  auto filler = [&scratch](const Pair& first) { return Pair{first.a, first.b, &scratch}; };
  in_blocks<2 * kCleanPairVectors>(clean, filler, clean_pair_block);
  in_blocks<2 * kNaNPairVectors>(with_nan, filler, nan_pair_block);
  for (size_t ia = 0; ia < columns.size(); ++ia) {
    for (size_t k = 0; k < r[ia].size(); ++k) {
      if (!r[ia][k]) continue;
      out.push_back({std::string(columns[ia].name), std::string(columns[ia + 1 + k].name),
                     *r[ia][k], columns[ia].values.size()});
    }
  }
  return out;
}

}  // namespace tarvel_osgrim::causal
