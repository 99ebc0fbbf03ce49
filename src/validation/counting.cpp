// Distinct and top-value counting over every row of a column.
//
// Only counts leave these functions, so the work is done with whatever is fastest for the key
// type (dense tallies for narrow integer ranges, sorting for wide ones, hashing for text); the
// result equals that of counting every key in an ordered map.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel {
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

template <class T>
Tally tally_unsigned(const std::vector<T>& values) {
  static_assert(std::is_unsigned_v<T>);
  if (values.empty()) return {};
  if (values.size() < (size_t{1} << 32)) {
    auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    uint64_t lo = *lo_it;
    uint64_t span = static_cast<uint64_t>(*hi_it) - lo + 1;
    if (span != 0 && dense_fits(span, values.size())) {
      return tally_dense(values.begin(), values.end(), span,
                         [lo](T v) { return static_cast<size_t>(static_cast<uint64_t>(v) - lo); });
    }
  }
  std::vector<T> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  return tally_sorted(sorted);
}

Tally tally_signed(std::span<const int64_t> values) {
  if (values.empty()) return {};
  if (values.size() < (size_t{1} << 32)) {
    auto [lo_it, hi_it] = std::minmax_element(values.begin(), values.end());
    // Unsigned difference never overflows; a full-range span wraps to 0 and is rejected.
    uint64_t lo = static_cast<uint64_t>(*lo_it);
    uint64_t span = static_cast<uint64_t>(*hi_it) - lo + 1;
    if (span != 0 && dense_fits(span, values.size())) {
      return tally_dense(values.begin(), values.end(), span, [lo](int64_t v) {
        return static_cast<size_t>(static_cast<uint64_t>(v) - lo);
      });
    }
  }
  std::vector<int64_t> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  return tally_sorted(sorted);
}

// Every NaN is one key; otherwise the raw bits, so 0.0 and -0.0 differ.
uint64_t float_key(double v) {
  if (std::isnan(v)) return std::numeric_limits<uint64_t>::max();
  return std::bit_cast<uint64_t>(v);
}

Tally tally_float(const std::vector<double>& values) {
  std::vector<uint64_t> keys(values.size());
  for (size_t i = 0; i < values.size(); ++i) keys[i] = float_key(values[i]);
  std::sort(keys.begin(), keys.end());
  return tally_sorted(keys);
}

Tally tally_str(const std::vector<std::string>& values) {
  std::unordered_map<std::string_view, uint64_t> counts;
  counts.reserve(values.size() < 4096 ? values.size() : 4096);
  Tally t;
  for (const std::string& s : values) {
    uint64_t c = ++counts[std::string_view(s)];
    if (c > t.top) t.top = c;
  }
  t.distinct = counts.size();
  return t;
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

size_t distinct_count(const Column& column) {
  struct Distinct {
    size_t operator()(const IntColumn& c) const { return tally_signed(c.values).distinct; }
    size_t operator()(const FloatColumn& c) const { return tally_float(c.values).distinct; }
    size_t operator()(const StrColumn& c) const { return tally_str(c.values).distinct; }
    size_t operator()(const BoolColumn& c) const { return tally_bool(c.values).distinct; }
    size_t operator()(const CategoricalColumn& c) const {
      return tally_unsigned(c.codes).distinct;
    }
    // The dictionary's size, whether or not every entry is used by a row.
    size_t operator()(const CategoricalAdaptiveColumn& c) const {
      return c.dict.entries.size();
    }
    size_t operator()(const DateTimeColumn& c) const { return tally_signed(c.values).distinct; }
  };
  return std::visit(Distinct{}, column.data);
}

uint64_t top_value_freq(const Column& column) {
  struct Top {
    uint64_t operator()(const IntColumn& c) const { return count_top(c.values); }
    uint64_t operator()(const FloatColumn& c) const { return tally_float(c.values).top; }
    uint64_t operator()(const StrColumn& c) const { return tally_str(c.values).top; }
    uint64_t operator()(const BoolColumn& c) const { return tally_bool(c.values).top; }
    uint64_t operator()(const CategoricalColumn& c) const { return tally_unsigned(c.codes).top; }
    uint64_t operator()(const CategoricalAdaptiveColumn& c) const {
      return tally_adaptive_codes(c.dict.codes).top;
    }
    uint64_t operator()(const DateTimeColumn& c) const { return count_top(c.values); }
  };
  return std::visit(Top{}, column.data);
}

uint64_t count_top(std::span<const int64_t> values) { return tally_signed(values).top; }

}  // namespace tarvel
