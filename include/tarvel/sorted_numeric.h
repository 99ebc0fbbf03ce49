// Ascending copies of numeric columns, made once per validation call and read by every check
// that needs order statistics (outlier quantiles, deviations) or runs of equal values (modes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvel/dataframe.h"

namespace tarvel_osgrim {

// How many of the most frequent values the distribution-shape check shows.
inline constexpr size_t kTopModeCount = 3;

// One value of a numeric column and how often it occurs; text is the decimal form of an Int
// value or the shortest float form of a Float value.
struct ModeCount {
  std::string text;
  uint64_t count = 0;
};

// The runs of equal values of a sorted copy.
struct ValueRuns {
  size_t distinct = 0;         // number of runs
  uint64_t longest = 0;        // length of the longest run
  std::vector<ModeCount> top;  // most frequent values, count descending, ties by text
};

// The non-NaN values of an Int or Float column in ascending order (IEEE total order, so -0.0
// sorts before +0.0).
class SortedNumeric {
 public:
  // nullopt unless the column is Int or Float.
  static std::optional<SortedNumeric> of(const Column& column);

  size_t size() const { return is_int_ ? ints_.size() : keys_.size(); }
  // The value at a rank; an Int value converted to double.
  double at(size_t rank) const;
  // quantile_f64 of the column's values (Int values converted to double).
  std::optional<double> quantile(double q) const;
  // quantile_f64 of |v - center| over the values v, NaN differences dropped.
  std::optional<double> deviation_quantile(double center, double q) const;
  // Number of values v for which flagged(v) holds, where flagged holds on a prefix of the
  // values below `center` and on a suffix of the rest (a test that grows with |v - center|).
  template <class Pred>
  size_t count_tails(double center, Pred flagged) const;
  // The runs, with the k most frequent values (ties by text in byte order); only the values
  // returned are formatted.
  ValueRuns runs(size_t k) const;

 private:
  // First rank in [lo, hi) whose value fails `holds`, which holds on a prefix of the range.
  template <class Pred>
  size_t first_rank_failing(size_t lo, size_t hi, Pred holds) const;

  bool is_int_ = false;
  std::vector<int64_t> ints_;   // Int column: the values
  std::vector<uint64_t> keys_;  // Float column: total-order keys of the non-NaN values
};

// The sorted copies of one validation call. A column is sorted when a check first asks for it,
// and its runs are taken from that copy at once, so only one copy is held at a time and later
// checks that need only the runs never sort again.
class SortedColumns {
 public:
  explicit SortedColumns(const std::vector<NamedColumn>& columns);

  // The sorted copy of the column at `index`, nullptr unless Int or Float; valid until the next
  // call of sorted() or release_copy().
  const SortedNumeric* sorted(size_t index);
  // The runs (with kTopModeCount top modes) of the column at `index`, nullptr unless Int or
  // Float.
  const ValueRuns* runs(size_t index);
  // Frees the copy held now; runs already taken stay.
  void release_copy();

 private:
  const std::vector<NamedColumn>& columns_;
  std::vector<std::optional<ValueRuns>> runs_;
  size_t current_index_ = SIZE_MAX;
  std::optional<SortedNumeric> current_;
};

template <class Pred>
size_t SortedNumeric::first_rank_failing(size_t lo, size_t hi, Pred holds) const {
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (holds(at(mid))) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

template <class Pred>
size_t SortedNumeric::count_tails(double center, Pred flagged) const {
  const size_t n = size();
  // A NaN center puts every value in the upper part.
  const size_t split = first_rank_failing(0, n, [center](double v) { return v < center; });
  const size_t below = first_rank_failing(0, split, flagged);
  const size_t suffix = first_rank_failing(split, n, [&](double v) { return !flagged(v); });
  return below + (n - suffix);
}

}  // namespace tarvel_osgrim
