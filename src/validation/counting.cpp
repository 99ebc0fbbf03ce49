// Distinct and top-value counting over every row of a column.
//
// Only counts leave these functions, so the work is done with whatever is fastest for the key
// type (dense tallies for narrow integer ranges, hashing while few keys are distinct, sorting
// otherwise); the result equals that of counting every key in an ordered map.
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/stats.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

struct Tally {
  size_t distinct = 0;
  uint64_t top = 0;
};

// Distinct keys and largest run of a sorted sequence.
template <class T>
Tally tally_sorted(const std::vector<T>& sorted) {
  Tally t;
  size_t i = 0;
  while (i < sorted.size()) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    ++t.distinct;
    t.top = std::max<uint64_t>(t.top, j - i);
    i = j;
  }
  return t;
}

// A dense tally pays off while the value range is not much larger than the row count.
bool dense_fits(uint64_t span, size_t n) { return span < 4 * static_cast<uint64_t>(n) + 1024; }

// Tally of keys mapped to 0..span-1; 32-bit counters, so only for fewer than 2^32 rows.
template <class It, class Key>
Tally tally_dense(It first, It last, uint64_t span, Key key) {
  std::vector<uint32_t> counts(span, 0);
  Tally t;
  for (It it = first; it != last; ++it) {
    uint32_t& c = counts[key(*it)];
    if (c == 0) ++t.distinct;
    ++c;
    if (c > t.top) t.top = c;
  }
  return t;
}

// Counts 64-bit keys in an open-addressing table; nullopt once a key beyond the limit-th
// distinct one arrives, or, with give_up_early, once nearly every key is new.
template <class KeyAt>
std::optional<Tally> tally_hashed(size_t n, KeyAt key_at, size_t limit, bool give_up_early) {
  size_t mask = 63;
  std::vector<uint64_t> keys(mask + 1);
  std::vector<uint64_t> counts(mask + 1, 0);  // 0 marks an empty slot
  Tally t;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = key_at(i);
    size_t h = splitmix64(k) & mask;
    while (counts[h] != 0 && keys[h] != k) h = (h + 1) & mask;
    if (counts[h] != 0) {
      t.top = std::max(t.top, ++counts[h]);
      continue;
    }
    // Three new keys in four rows once thousands are distinct: sorting will win.
    if (t.distinct == limit || (give_up_early && t.distinct >= 16384 && 4 * t.distinct > 3 * i)) {
      return std::nullopt;
    }
    keys[h] = k;
    counts[h] = 1;
    t.top = std::max<uint64_t>(t.top, 1);
    ++t.distinct;
    if (2 * t.distinct > mask) {
      // Keep the load at most one half so probes stay short.
      const size_t new_mask = 2 * mask + 1;
      std::vector<uint64_t> new_keys(new_mask + 1);
      std::vector<uint64_t> new_counts(new_mask + 1, 0);
      for (size_t j = 0; j <= mask; ++j) {
        if (counts[j] == 0) continue;
        size_t g = splitmix64(keys[j]) & new_mask;
        while (new_counts[g] != 0) g = (g + 1) & new_mask;
        new_keys[g] = keys[j];
        new_counts[g] = counts[j];
      }
      keys = std::move(new_keys);
      counts = std::move(new_counts);
      mask = new_mask;
    }
  }
  return t;
}

// Any 64-bit keys: hashed while few are distinct, otherwise sorted.
template <class KeyAt>
Tally tally_general(size_t n, KeyAt key_at) {
  if (std::optional<Tally> t = tally_hashed(n, key_at, hashed_distinct_limit(n), true)) return *t;
  std::vector<uint64_t> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = key_at(i);
  radix_sort(sorted, [](uint64_t k) { return k; });
  return tally_sorted(sorted);
}

// Unsigned differences never overflow, and a full-range span wraps to 0 and is rejected.
template <class T>
std::optional<DenseRange> dense_range(std::span<const T> values) {
  if (values.empty() || values.size() >= (size_t{1} << 32)) return std::nullopt;
  auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
  const uint64_t lo = static_cast<uint64_t>(*lo_it);
  const uint64_t span = static_cast<uint64_t>(*hi_it) - lo + 1;
  if (span == 0 || !dense_fits(span, values.size())) return std::nullopt;
  return DenseRange{lo, span};
}

template <class T>
Tally tally_in_range(std::span<const T> values, DenseRange r) {
  return tally_dense(values.begin(), values.end(), r.span, [lo = r.lo](T v) {
    return static_cast<size_t>(static_cast<uint64_t>(v) - lo);
  });
}

// Integer keys: densely over a narrow range, otherwise hashed or sorted. Reinterpreting signed
// values as unsigned keeps equal values equal, which is all counting needs.
template <class T>
Tally tally_integers(std::span<const T> values) {
  if (values.empty()) return {};
  if (std::optional<DenseRange> r = dense_range(values)) return tally_in_range(values, *r);
  return tally_general(values.size(), [&](size_t i) { return static_cast<uint64_t>(values[i]); });
}

template <class T>
Tally tally_unsigned(const std::vector<T>& values) {
  static_assert(std::is_unsigned_v<T>);
  return tally_integers(std::span<const T>(values));
}

Tally tally_signed(std::span<const int64_t> values) { return tally_integers(values); }

Tally tally_float(const std::vector<double>& values) {
  return tally_general(values.size(), [&](size_t i) { return float_key(values[i]); });
}

// Texts compared byte by byte; equal texts are one key.
Tally tally_str(const StrColumn& column) {
  const TextDictionary d = build_text_dictionary(column);
  return Tally{d.distinct(), d.top};
}

Tally tally_bool(const std::vector<uint8_t>& values) {
  uint64_t n_true = 0;
  for (uint8_t v : values) n_true += v != 0;
  uint64_t n_false = values.size() - n_true;
  return {static_cast<size_t>((n_true > 0) + (n_false > 0)), std::max(n_true, n_false)};
}

Tally tally_adaptive_codes(const AdaptiveCodes& codes) {
  return std::visit([](const auto& v) { return tally_unsigned(v); }, codes.codes);
}

}  // namespace

ValueTally value_tally(const Column& column) {
  struct Both {
    Tally operator()(const IntColumn& c) const { return tally_signed(c.values); }
    Tally operator()(const FloatColumn& c) const { return tally_float(c.values); }
    Tally operator()(const StrColumn& c) const { return tally_str(c); }
    Tally operator()(const BoolColumn& c) const { return tally_bool(c.values); }
    Tally operator()(const CategoricalColumn& c) const { return tally_unsigned(c.codes); }
    // The dictionary's size, whether or not every entry is used by a row.
    Tally operator()(const CategoricalAdaptiveColumn& c) const {
      return Tally{c.dict.entries.size(), tally_adaptive_codes(c.dict.codes).top};
    }
    Tally operator()(const DateTimeColumn& c) const { return tally_signed(c.values); }
  };
  const Tally t = std::visit(Both{}, column.data);
  return ValueTally{t.distinct, t.top};
}

std::optional<DenseRange> dense_integer_range(std::span<const int64_t> values) {
  return dense_range(values);
}

size_t distinct_count(const Column& column) {
  // The dictionary size needs no pass over the rows.
  if (const auto* a = column.get_if<CategoricalAdaptiveColumn>()) return a->dict.entries.size();
  return value_tally(column).distinct;
}

namespace {

// The tally when fewer than cap keys are distinct, reading no further than the key that
// would reach the cap; nullopt otherwise.
template <class KeyAt>
std::optional<Tally> hashed_below(size_t n, KeyAt key_at, size_t cap) {
  if (cap == 0) return std::nullopt;
  return tally_hashed(n, key_at, cap - 1, false);
}

// Integers over a narrow range are tallied densely in full; others hashed up to the cap.
std::optional<Tally> signed_within(std::span<const int64_t> values, size_t cap) {
  if (std::optional<DenseRange> r = dense_range(values)) return tally_in_range(values, *r);
  return hashed_below(
      values.size(), [&](size_t i) { return static_cast<uint64_t>(values[i]); }, cap);
}

}  // namespace

std::optional<ValueTally> value_tally_within(const Column& column, size_t cap) {
  struct Bounded {
    size_t cap;
    std::optional<Tally> operator()(const IntColumn& c) const {
      return signed_within(c.values, cap);
    }
    std::optional<Tally> operator()(const FloatColumn& c) const {
      return hashed_below(c.values.size(), [&](size_t i) { return float_key(c.values[i]); }, cap);
    }
    // Counted in full: a check that needs texts builds the dictionary anyway.
    std::optional<Tally> operator()(const StrColumn& c) const { return tally_str(c); }
    std::optional<Tally> operator()(const BoolColumn& c) const { return tally_bool(c.values); }
    std::optional<Tally> operator()(const CategoricalColumn& c) const {
      return tally_unsigned(c.codes);
    }
    std::optional<Tally> operator()(const CategoricalAdaptiveColumn& c) const {
      if (c.dict.entries.size() >= cap) return std::nullopt;
      return Tally{c.dict.entries.size(), tally_adaptive_codes(c.dict.codes).top};
    }
    std::optional<Tally> operator()(const DateTimeColumn& c) const {
      return signed_within(c.values, cap);
    }
  };
  const std::optional<Tally> t = std::visit(Bounded{cap}, column.data);
  if (!t) return std::nullopt;
  return ValueTally{t->distinct, t->top};
}

std::optional<ValueTally> value_tally_below(const Column& column, size_t cap) {
  std::optional<ValueTally> t = value_tally_within(column, cap);
  if (t && t->distinct >= cap) return std::nullopt;
  return t;
}

uint64_t top_value_freq(const Column& column) { return value_tally(column).top; }

uint64_t count_top(std::span<const int64_t> values) { return tally_signed(values).top; }

}  // namespace tarvel_osgrim
