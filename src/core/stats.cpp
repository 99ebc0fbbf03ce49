#include "tarvel/stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarvel_osgrim {

namespace {

// Below this many keys a comparison sort is cheaper than the radix passes.
constexpr size_t kMinRadixSort = 1 << 10;

// Below this many keys a plain selection is cheaper than the bucket tables.
constexpr size_t kMinBucketedSelection = 1 << 14;

// The key at each rank (ascending, below keys.size()) as a sort would place it. Large inputs
// are bucketed by their top 16 bits first, so selection runs only inside the few buckets that
// hold a wanted rank.
std::vector<uint64_t> keys_at_ranks(std::vector<uint64_t>& keys, const std::vector<size_t>& ranks) {
  std::vector<uint64_t> out;
  out.reserve(ranks.size());
  if (keys.size() < kMinBucketedSelection) {
    // Each selection leaves everything before its rank no greater, so the next one only
    // needs the part after it.
    size_t from = 0;
    for (size_t r : ranks) {
      std::nth_element(keys.begin() + static_cast<std::ptrdiff_t>(from),
                       keys.begin() + static_cast<std::ptrdiff_t>(r), keys.end());
      out.push_back(keys[r]);
      from = r + 1;
    }
    return out;
  }
  constexpr size_t kBuckets = size_t{1} << 16;
  std::vector<size_t> start(kBuckets + 1, 0);
  for (uint64_t k : keys) ++start[(k >> 48) + 1];
  for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  // Bucket of each rank, and one gathered list per distinct wanted bucket.
  std::vector<size_t> bucket_of(ranks.size());
  std::vector<int> list_of(kBuckets, -1);
  std::vector<std::vector<uint64_t>> lists;
  for (size_t i = 0; i < ranks.size(); ++i) {
    const size_t b = static_cast<size_t>(std::upper_bound(start.begin(), start.end(), ranks[i]) -
                                         start.begin() - 1);
    bucket_of[i] = b;
    if (list_of[b] < 0) {
      list_of[b] = static_cast<int>(lists.size());
      lists.emplace_back().reserve(start[b + 1] - start[b]);
    }
  }
  for (uint64_t k : keys) {
    if (const int l = list_of[k >> 48]; l >= 0) lists[static_cast<size_t>(l)].push_back(k);
  }
  for (size_t i = 0; i < ranks.size(); ++i) {
    std::vector<uint64_t>& list = lists[static_cast<size_t>(list_of[bucket_of[i]])];
    const size_t within = ranks[i] - start[bucket_of[i]];
    std::nth_element(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(within), list.end());
    out.push_back(list[within]);
  }
  return out;
}
}  // namespace

std::vector<uint64_t> sorted_total_order_keys(std::span<const double> values) {
  std::vector<uint64_t> keys;
  keys.reserve(values.size());
  for (double v : values) {
    if (!std::isnan(v)) keys.push_back(total_order_key(v));
  }
  if (keys.size() < kMinRadixSort) {
    std::sort(keys.begin(), keys.end());
  } else {
    radix_sort(keys, [](uint64_t k) { return k; });
  }
  return keys;
}

std::vector<double> sort_filter_nan(std::span<const double> values) {
  // Values equal under the total order are bit-identical, so sorting keys is a stable sort.
  const std::vector<uint64_t> keys = sorted_total_order_keys(values);
  std::vector<double> out(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) out[i] = from_total_order_key(keys[i]);
  return out;
}

std::optional<double> quantile_f64(std::span<const double> values, double q) {
  if (!valid_quantile_q(q)) return std::nullopt;
  const std::vector<uint64_t> sorted = sorted_total_order_keys(values);
  return quantile_of_sorted(q, sorted.size(),
                            [&](size_t rank) { return from_total_order_key(sorted[rank]); });
}

std::vector<std::optional<double>> quantiles_f64(std::span<const double> values,
                                                 std::span<const double> qs) {
  // Keys equal in the total order come from bit-identical values, so a key at its rank gives
  // back exactly the value a sort would put there.
  std::vector<uint64_t> v;
  v.reserve(values.size());
  for (double x : values) {
    if (!std::isnan(x)) v.push_back(total_order_key(x));
  }
  std::vector<std::optional<double>> out(qs.size());
  if (v.empty()) return out;
  const size_t n = v.size();
  const double pos_scale = static_cast<double>(n) - 1.0;
  // Ranks every quantile reads, ascending and unique.
  std::vector<size_t> ranks;
  for (double q : qs) {
    if (!valid_quantile_q(q)) continue;
    const double pos = q * pos_scale;
    ranks.push_back(static_cast<size_t>(std::floor(pos)));
    ranks.push_back(static_cast<size_t>(std::ceil(pos)));
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  const std::vector<uint64_t> selected = keys_at_ranks(v, ranks);
  auto value_at = [&](size_t rank) {
    const size_t i =
        static_cast<size_t>(std::lower_bound(ranks.begin(), ranks.end(), rank) - ranks.begin());
    return from_total_order_key(selected[i]);
  };
  for (size_t i = 0; i < qs.size(); ++i) {
    out[i] = quantile_of_sorted(qs[i], n, value_at);
  }
  return out;
}

}  // namespace tarvel_osgrim
