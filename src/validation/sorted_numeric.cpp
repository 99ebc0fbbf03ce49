// One sorted copy per numeric column and what the checks read from it: quantiles, deviations
// from a center, and the most frequent values with their texts ordered without making them.
#include "tarvel/sorted_numeric.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

// The k-th smallest (0-based, k < p + q) of the union of two ascending sequences of sizes p and
// q, read through a(i) and b(j).
template <class A, class B>
double kth_of_two(size_t k, size_t p, A a, size_t q, B b) {
  // i values come from a and k + 1 - i from b; find the least i for which the next value of a
  // is no smaller than the last one taken from b.
  size_t lo = k + 1 > q ? k + 1 - q : 0;
  size_t hi = std::min(k + 1, p);
  while (lo < hi) {
    const size_t i = lo + (hi - lo) / 2;
    if (a(i) < b(k - i)) {
      lo = i + 1;
    } else {
      hi = i;
    }
  }
  const size_t i = lo, j = k + 1 - lo;
  if (i == 0) return b(j - 1);
  if (j == 0) return a(i - 1);
  return std::max(a(i - 1), b(j - 1));
}

constexpr std::array<uint64_t, 20> kPow10 = [] {
  std::array<uint64_t, 20> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();
constexpr size_t kLeadDigits = 19;  // every uint64 below 10^19 keeps all its digits

// Where the text of a number falls in byte order, found without making the text. Texts of
// negative numbers ("-...") sort first, then "-inf", then the digits of non-negative numbers,
// then "inf". Within a sign, the digits of the integer part compare as text: a shorter one that
// is a prefix of a longer one comes first, since what follows it ("." or nothing) sorts below
// every digit. Equal integer parts leave the fraction, whose text orders as its value does.
struct TextOrderKey {
  uint8_t group = 0;     // 0 negative finite, 1 -inf, 2 non-negative finite, 3 inf
  uint64_t lead = 0;     // the integer part's first 19 digits, padded with zeros to 19
  uint32_t digits = 0;   // number of digits of the integer part
  double magnitude = 0;  // |value|, deciding between equal integer parts

  bool operator<(const TextOrderKey& o) const {
    return std::tie(group, lead, digits, magnitude) <
           std::tie(o.group, o.lead, o.digits, o.magnitude);
  }
};

void set_integer_part(TextOrderKey& key, uint64_t u) {
  uint32_t digits = 1;
  while (digits < kLeadDigits && u >= kPow10[digits]) ++digits;
  key.digits = digits;
  key.lead = u * kPow10[kLeadDigits - digits];
}

TextOrderKey int_text_key(int64_t v) {
  TextOrderKey key;
  key.group = v < 0 ? 0 : 2;
  set_integer_part(key, v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  return key;
}

TextOrderKey float_text_key(double x) {
  TextOrderKey key;
  if (std::isinf(x)) {
    key.group = x < 0 ? 1 : 3;
    return key;
  }
  key.group = std::signbit(x) ? 0 : 2;
  const double a = std::fabs(x);
  key.magnitude = a;
  // Below 2^53 the shortest form keeps the integer part of the value: no integer other than
  // the value itself lies within its rounding interval.
  if (a < 9007199254740992.0) {
    set_integer_part(key, static_cast<uint64_t>(a));
    return key;
  }
  // Larger values are integers whose shortest digits may round up (1e23 reads as a 1 and
  // zeros), so their text is made; few columns hold many of them.
  const std::string text = format_float(a);
  key.digits = static_cast<uint32_t>(text.size());
  const size_t taken = std::min(text.size(), kLeadDigits);
  for (size_t i = 0; i < taken; ++i) {
    key.lead = key.lead * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  key.lead *= kPow10[kLeadDigits - taken];
  return key;
}

// The number of runs of a sorted list and their k largest lengths, largest first.
template <class T>
std::pair<size_t, std::vector<uint64_t>> count_runs(const std::vector<T>& sorted, size_t k) {
  size_t runs = 0;
  std::vector<uint64_t> top;
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    const uint64_t count = j - i;
    ++runs;
    if (top.size() < k || count > top.back()) {
      top.insert(std::upper_bound(top.begin(), top.end(), count, std::greater<>()), count);
      if (top.size() > k) top.pop_back();
    }
    i = j;
  }
  return {runs, std::move(top)};
}

// The runs of a sorted list with its k most frequent values (equal values are equal texts),
// count descending and text ascending, key_of ordering texts and text_of making only the
// winners' texts.
template <class T, class KeyOf, class TextOf>
ValueRuns value_runs(const std::vector<T>& sorted, size_t k, KeyOf key_of, TextOf text_of) {
  ValueRuns out;
  const auto [runs, counts] = count_runs(sorted, std::max<size_t>(k, 1));
  out.distinct = runs;
  if (counts.empty()) return out;
  out.longest = counts.front();
  if (k == 0) return out;
  // Only runs at least as long as the k-th longest can place; ties among them go by text.
  const uint64_t threshold = counts.back();
  struct Candidate {
    uint64_t count;
    TextOrderKey key;
    T value;
  };
  auto before = [](const Candidate& a, const Candidate& b) {
    return a.count != b.count ? a.count > b.count : a.key < b.key;
  };
  std::vector<Candidate> best;  // in mode order, at most k
  for (size_t i = 0; i < sorted.size();) {
    size_t j = i + 1;
    while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
    const uint64_t count = j - i;
    if (count >= threshold && (best.size() < k || count >= best.back().count)) {
      Candidate c{count, key_of(sorted[i]), sorted[i]};
      if (best.size() < k || before(c, best.back())) {
        best.insert(std::upper_bound(best.begin(), best.end(), c, before), c);
        if (best.size() > k) best.pop_back();
      }
    }
    i = j;
  }
  out.top.reserve(best.size());
  for (const Candidate& c : best) out.top.push_back(ModeCount{text_of(c.value), c.count});
  return out;
}

}  // namespace

std::optional<SortedNumeric> SortedNumeric::of(const Column& column) {
  SortedNumeric s;
  if (const auto* c = column.get_if<FloatColumn>()) {
    s.keys_ = sorted_total_order_keys(c->values);
    return s;
  }
  if (const auto* c = column.get_if<IntColumn>()) {
    s.is_int_ = true;
    if (const std::optional<DenseRange> range = dense_integer_range(c->values)) {
      // A narrow range is sorted by counting each value.
      std::vector<uint32_t> counts(range->span, 0);
      for (int64_t v : c->values) ++counts[static_cast<uint64_t>(v) - range->lo];
      s.ints_.reserve(c->values.size());
      for (uint64_t k = 0; k < range->span; ++k) {
        s.ints_.insert(s.ints_.end(), counts[k], static_cast<int64_t>(range->lo + k));
      }
    } else if (!c->values.empty()) {
      s.ints_ = c->values;
      // Offsets from the minimum keep the high digits zero, so narrower ranges sort in fewer
      // passes.
      const uint64_t min = static_cast<uint64_t>(*std::min_element(s.ints_.begin(), s.ints_.end()));
      radix_sort(s.ints_, [min](int64_t v) { return static_cast<uint64_t>(v) - min; });
    }
    return s;
  }
  return std::nullopt;
}

double SortedNumeric::at(size_t rank) const {
  return is_int_ ? static_cast<double>(ints_[rank]) : from_total_order_key(keys_[rank]);
}

std::optional<double> SortedNumeric::quantile(double q) const {
  return quantile_of_sorted(q, size(), [this](size_t rank) { return at(rank); });
}

std::optional<double> SortedNumeric::deviation_quantile(double center, double q) const {
  if (std::isnan(center)) return std::nullopt;  // every difference is NaN
  const size_t n = size();
  const size_t below = first_rank_failing(0, n, [center](double v) { return v < center; });
  const size_t upto = first_rank_failing(below, n, [center](double v) { return v <= center; });
  // Values equal to the center differ by 0, or by NaN (dropped) when the center is infinite.
  // Below it |v - center| = center - v grows as v falls, above it v - center grows with v: two
  // ascending runs to merge after the zeros.
  const size_t zeros = std::isinf(center) ? 0 : upto - below;
  const size_t above = n - upto;
  auto lower = [&](size_t j) { return center - at(below - 1 - j); };
  auto upper = [&](size_t j) { return at(upto + j) - center; };
  return quantile_of_sorted(q, zeros + below + above, [&](size_t rank) {
    return rank < zeros ? 0.0 : kth_of_two(rank - zeros, below, lower, above, upper);
  });
}

ValueRuns SortedNumeric::runs(size_t k) const {
  if (is_int_) {
    return value_runs(ints_, k, int_text_key, [](int64_t v) { return std::to_string(v); });
  }
  return value_runs(
      keys_, k, [](uint64_t key) { return float_text_key(from_total_order_key(key)); },
      [](uint64_t key) { return format_float(from_total_order_key(key)); });
}

SortedColumns::SortedColumns(const std::vector<NamedColumn>& columns)
    : columns_(columns), runs_(columns.size()) {}

const SortedNumeric* SortedColumns::sorted(size_t index) {
  if (current_index_ != index) {
    release_copy();
    current_ = SortedNumeric::of(columns_[index].second);
    if (!current_) return nullptr;
    current_index_ = index;
    if (!runs_[index]) runs_[index] = current_->runs(kTopModeCount);
  }
  return &*current_;
}

const ValueRuns* SortedColumns::runs(size_t index) {
  if (!runs_[index] && sorted(index) == nullptr) return nullptr;
  return &*runs_[index];
}

void SortedColumns::release_copy() {
  current_.reset();
  current_index_ = SIZE_MAX;
}

}  // namespace tarvel_osgrim
