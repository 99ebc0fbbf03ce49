// The sorted copy of a numeric column answers exactly what the unsorted reference answers:
// quantiles and deviation medians bit for bit, counts at the tails, and top modes ordered by
// the texts themselves, which it makes only for the winners.
#include "tarvel/sorted_numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tarvel/api.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using testing::same_bits;
constexpr auto floats = testing::float_col;
constexpr auto ints = testing::int_col;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Every value formatted and counted, then ordered by count and text: the plain reading of
// "top modes".
std::string reference_modes(const Column& column) {
  std::map<std::string, uint64_t> counts;
  if (const auto* c = column.get_if<FloatColumn>()) {
    for (double v : c->values) {
      if (!std::isnan(v)) ++counts[format_float(v)];
    }
  } else {
    for (int64_t v : column.get_if<IntColumn>()->values) ++counts[std::to_string(v)];
  }
  std::vector<std::pair<std::string, uint64_t>> modes(counts.begin(), counts.end());
  std::stable_sort(modes.begin(), modes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (size_t i = 0; i < modes.size() && i < kTopModeCount; ++i) {
    out += modes[i].first + ":" + std::to_string(modes[i].second) + " ";
  }
  return out;
}

std::string modes_of(const Column& column) {
  std::string out;
  for (const ModeCount& m : SortedNumeric::of(column)->runs(kTopModeCount).top) {
    out += m.text + ":" + std::to_string(m.count) + " ";
  }
  return out;
}

TEST(SortedNumeric, TopModesOrderTiesByText) {
  const double two53 = 9007199254740992.0;
  struct Case {
    const char* what;
    Column column;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a tie at third place goes to the smaller text", ints({9, 9, 10, 10, 5, 5, 5, 100, 100, 7}),
       "5:3 10:2 100:2 "},
      {"signed zeros are two texts, \"-\" before digits",
       floats({0.0, 0.0, -0.0, -0.0, 1.5, 1.5, -1.0, -1.0}), "-0:2 -1:2 0:2 "},
      {"infinities: \"-5\" < \"-inf\" < \"5\" < \"inf\"", floats({kInf, -kInf, 5, -5, kNaN}),
       "-5:1 -inf:1 5:1 "},
      {"an integral value before its fractions, \"1.5\" before \"10\"",
       floats({9.75, 10, 1.5, 1, 0.5, 100}), "0.5:1 1:1 1.5:1 "},
      {"fractions of equal integer part in value order", floats({2.25, 2.125, 2.5, 2}),
       "2:1 2.125:1 2.25:1 "},
      {"negative fractions by magnitude, then integer parts as text",
       floats({-2, -10, -0.25, -0.125}), "-0.125:1 -0.25:1 -10:1 "},
      {"values from 2^53 on read as their own digits: 1e23 is 1 and 23 zeros",
       floats({99, 9.5e15, two53, 1e23, 1e16}),
       "10000000000000000:1 100000000000000000000000:1 9007199254740992:1 "},
      {"the largest fractions keep their integer part",
       floats({9e15, two53 / 2, two53 / 2 - 0.5, two53 / 2 - 1}),
       "4503599627370495:1 4503599627370495.5:1 4503599627370496:1 "},
      {"int extremes", ints({kMax, kMin, -1, 0}), "-1:1 -9223372036854775808:1 0:1 "},
      {"ints equal as doubles stay apart",
       ints({9007199254740993, 9007199254740992, 9007199254740993}),
       "9007199254740993:2 9007199254740992:1 "},
      {"counts first", floats({3, 3, 3, 20, 20, 1, 0.5, 0.5}), "3:3 0.5:2 20:2 "},
      {"fewer values than modes", ints({4, 4}), "4:2 "},
      {"no values", floats({kNaN}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modes_of(c.column), c.expected) << c.what;
    EXPECT_EQ(reference_modes(c.column), c.expected) << c.what;
  }
}

// Columns of many shapes drawn from a fixed generator: ties at every count, signed zeros,
// infinities, NaN, fractions, and values from 2^53 up.
std::vector<Column> generated_columns() {
  uint64_t x = 12345;
  auto next = [&x] {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x >> 11;
  };
  auto unit = [&] { return static_cast<double>(next()) / 9007199254740992.0; };
  std::vector<Column> out;
  for (int shape = 0; shape < 8; ++shape) {
    for (size_t n : {25, 400, 5000}) {
      std::vector<double> f;
      std::vector<int64_t> i;
      for (size_t k = 0; k < n; ++k) {
        const double u = unit();
        switch (shape) {
          case 0:  // mostly distinct, both signs, many magnitudes
            f.push_back((u - 0.5) * std::pow(10.0, static_cast<double>(next() % 12) - 4));
            break;
          case 1:  // heavy ties at one decimal
            f.push_back(std::round((u - 0.3) * 300) / 10);
            break;
          case 2: {  // specials among few values
            const double few[] = {0.0, -0.0, kInf, -kInf, kNaN, 1.0, -1.0, 10.0, 9.0, 0.5};
            f.push_back(few[next() % 10]);
            break;
          }
          case 3:  // large values, integral, where digits may round up
            f.push_back(
                std::ldexp(1.0 + std::floor(u * 64) / 64, 50 + static_cast<int>(next() % 30)));
            break;
          case 4:  // mostly distinct ints of every sign and size
            i.push_back(static_cast<int64_t>(next() << 11) >> static_cast<int>(next() % 60));
            break;
          case 5:  // ints with ties
            i.push_back(static_cast<int64_t>(next() % 40) - 20);
            break;
          case 6:  // int extremes and neighbours
            i.push_back(std::vector<int64_t>{kMin, kMax, kMin + 1, -1, 0, 1, 10, 9}[next() % 8]);
            break;
          default:  // one dominant value and a long distinct tail
            f.push_back(u < 0.3 ? 7.0 : u * 1e6);
            break;
        }
      }
      out.push_back(f.empty() ? ints(std::move(i)) : floats(std::move(f)));
    }
  }
  return out;
}

std::vector<double> as_doubles(const Column& column) {
  if (const auto* c = column.get_if<FloatColumn>()) return c->values;
  const auto& v = column.get_if<IntColumn>()->values;
  return {v.begin(), v.end()};
}

TEST(SortedNumeric, AgreesWithUnsortedReference) {
  const std::vector<double> qs = {0.0, 0.25, 0.5, 0.75, 1.0, 0.1};
  const std::vector<Column> columns = generated_columns();
  for (size_t c = 0; c < columns.size(); ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    const std::vector<double> values = as_doubles(columns[c]);
    const SortedNumeric sorted = *SortedNumeric::of(columns[c]);
    for (double q : qs) EXPECT_TRUE(same_bits(sorted.quantile(q), quantile_f64(values, q))) << q;

    const double median = quantile_f64(values, 0.5).value_or(kNaN);
    std::vector<double> deviations;
    for (double v : values) deviations.push_back(std::fabs(v - median));
    for (double q : qs) {
      EXPECT_TRUE(same_bits(sorted.deviation_quantile(median, q), quantile_f64(deviations, q)))
          << q;
    }

    // Fences outside the quartiles and a score growing with the distance from the median, as
    // the outlier check uses them.
    const double q1 = quantile_f64(values, 0.25).value_or(kNaN);
    const double q3 = quantile_f64(values, 0.75).value_or(kNaN);
    const double mad = quantile_f64(deviations, 0.5).value_or(kNaN);
    for (double k : {0.0, 0.5, 1.5, 3.0}) {
      auto tail = [&](double v) {
        return (q3 - q1 > 0 && (v < q1 - k * (q3 - q1) || v > q3 + k * (q3 - q1))) ||
               (mad > 0 && std::fabs(0.6745 * (v - median) / mad) >= 2 * k);
      };
      size_t expected = 0;
      for (double v : values) expected += !std::isnan(v) && tail(v);
      EXPECT_EQ(sorted.count_tails(median, tail), expected) << k;
    }

    EXPECT_EQ(modes_of(columns[c]), reference_modes(columns[c]));
    std::map<uint64_t, uint64_t> counts;  // by bits: -0.0 and 0.0 apart
    for (double v : values) {
      if (!std::isnan(v)) ++counts[std::bit_cast<uint64_t>(v)];
    }
    uint64_t longest = 0;
    for (const auto& kv : counts) longest = std::max(longest, kv.second);
    const ValueRuns runs = sorted.runs(kTopModeCount);
    if (columns[c].get_if<FloatColumn>() != nullptr) {
      EXPECT_EQ(runs.distinct, counts.size());
      EXPECT_EQ(runs.longest, longest);
    }
  }
}

TEST(SortedNumeric, DeviationsFromInfiniteOrNaNCenter) {
  // inf - inf is NaN and dropped, leaving one deviation, which is returned as it is.
  EXPECT_EQ(SortedNumeric::of(floats({kInf, kInf, 1.0, kNaN}))->deviation_quantile(kInf, 0.5),
            kInf);
  EXPECT_EQ(SortedNumeric::of(floats({-kInf, 1.0}))->deviation_quantile(-kInf, 0.5), kInf);
  // Deviations 0, 1, 2 and inf around a finite center.
  EXPECT_EQ(SortedNumeric::of(floats({-kInf, 0, 1, 3}))->deviation_quantile(1, 0.5), 1.5);
  EXPECT_FALSE(SortedNumeric::of(floats({1, 2}))->deviation_quantile(kNaN, 0.5).has_value());
  EXPECT_FALSE(SortedNumeric::of(floats({kInf}))->deviation_quantile(kInf, 0.5).has_value());
}

TEST(SortedColumns, KeepsRunsAfterReleasingTheCopy) {
  const std::vector<NamedColumn> columns = {
      {"text", Column{StrColumn{{"a", "b"}}}},
      {"f", floats({2, 2, 1, kNaN})},
      {"i", ints({5, 6, 6})},
  };
  SortedColumns sorted(columns);
  EXPECT_EQ(sorted.sorted(0), nullptr);
  EXPECT_EQ(sorted.runs(0), nullptr);
  ASSERT_NE(sorted.sorted(1), nullptr);
  EXPECT_EQ(sorted.sorted(1)->size(), 3u);
  EXPECT_EQ(sorted.sorted(2)->at(0), 5.0);
  sorted.release_copy();
  ASSERT_NE(sorted.runs(1), nullptr);
  EXPECT_EQ(sorted.runs(1)->top.front().text, "2");
  EXPECT_EQ(sorted.runs(1)->distinct, 2u);
  EXPECT_EQ(sorted.runs(1)->longest, 2u);
  EXPECT_EQ(sorted.runs(2)->top.front().count, 2u);
}

// The beliefs of a float column whose values the constant check stopped counting come from the
// outlier step's runs: NaN rows are one value of their own, and the two zeros two values.
TEST(SortedColumns, OutlierStepCountsFloatsForTheBeliefs) {
  std::vector<double> v(25, kNaN);
  v.insert(v.end(), 10, 0.0);
  v.insert(v.end(), 10, -0.0);
  for (int k = 1; k <= 20; ++k) v.push_back(k);
  const OsgrimReport r =
      api::validate(DataFrame::from_columns({{"f", floats(v)}}).value(), ValidateOptions{});
  const ColumnBeliefReport& b = r.column_beliefs.at("f");
  EXPECT_EQ(b.n_distinct_values, 23u);
  EXPECT_FALSE(b.is_near_constant);  // 25 NaN rows of 65
  EXPECT_FALSE(b.is_constant);
}

}  // namespace
}  // namespace tarvel_osgrim
