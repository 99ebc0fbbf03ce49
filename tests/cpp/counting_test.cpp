/*
 * Checks distinct_count and top_value_freq for every column kind, and count_top on raw integers,
 * against hand-counted answers. The cases cover NaN and signed-zero keys, byte-wise text
 * comparison, and categorical codes rather than texts. They also cover adaptive columns whose
 * distinct count is their dictionary size. Large inputs must give the same counts whichever
 * counting path the size or spread of the keys selects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// One column with its expected distinct count and the number of rows holding its most frequent
// value.
struct CountCase {
  const char* name;
  Column column;
  size_t distinct;
  uint64_t top;
};

TEST(Counting, DistinctAndTopPerKind) {
  // A NaN with a different payload is still the one NaN key.
  const double other_nan = -std::nan("7");
  // Every NaN, whatever its sign or payload, is one key, while -0.0 and 0.0 are two. Categorical
  // columns key on codes, so two levels with equal text stay apart and codes need no matching
  // level. Adaptive columns report their dictionary size as distinct, yet take the top frequency
  // from codes, even codes past the dictionary.
  const std::vector<CountCase> cases = {
      {"float nans are one value", float_col({kNaN, other_nan, 1.0}), 2, 2},
      {"float signed zeros differ", float_col({0.0, -0.0}), 2, 1},
      {"float infinities", float_col({INFINITY, -INFINITY, INFINITY, 1.5}), 3, 2},
      {"str bytewise", str_col({"a", "a ", "A"}), 3, 1},
      {"str repeated", str_col({"x", "", "x", "", "x"}), 2, 3},
      {"int", int_col({3, 1, 3, 3, -1}), 3, 3},
      // A span wider than any table forces the sorting path.
      {"int extreme range", int_col({kMin, kMax, kMin, 0}), 3, 2},
      {"int sparse", int_col({1, 1'000'000'000'000, 1, 5'000'000'000'000}), 3, 2},
      {"datetime", datetime_col({1700000000, 1700000000, 1700000001}), 2, 2},
      {"bool all true", bool_col({1, 1, 1, 1}), 1, 4},
      {"bool mixed", bool_col({1, 0, 0}), 2, 2},
      {"categorical by code", categorical_col({"a", "b", "c"}, {0, 0, 1}), 2, 2},
      {"categorical equal level texts", categorical_col({"a", "a"}, {0, 1}), 2, 1},
      {"categorical sparse codes", categorical_col({}, {4'000'000'000u, 0, 4'000'000'000u}), 2, 2},
      // The dictionary size counts, not the codes in use.
      {"adaptive unused entries", adaptive_col<uint8_t>({"a", "b", "c", "d", "e"}, {1, 3, 3, 1, 3}),
       5, 3},
      {"adaptive u16", adaptive_col<uint16_t>({"a", "b"}, {1, 1, 0}), 2, 2},
      {"adaptive u32", adaptive_col<uint32_t>({"a"}, {0, 0, 0}), 1, 3},
      {"adaptive u64 wide codes", adaptive_col<uint64_t>({"a"}, {~uint64_t{0}, 0, ~uint64_t{0}}), 1,
       2},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(distinct_count(c.column), c.distinct) << c.name;
    EXPECT_EQ(top_value_freq(c.column), c.top) << c.name;
  }
}

TEST(Counting, EmptyColumnsGiveZero) {
  const std::vector<Column> empty = {
      int_col({}),      float_col({}), str_col({}), bool_col({}), categorical_col({"a"}, {}),
      datetime_col({}),
  };
  for (const Column& c : empty) {
    EXPECT_EQ(distinct_count(c), 0u) << c.kind_name();
    EXPECT_EQ(top_value_freq(c), 0u) << c.kind_name();
  }
  // An adaptive column's distinct count is its dictionary even without rows.
  Column adaptive = adaptive_col<uint8_t>({"a", "b"}, {});
  EXPECT_EQ(distinct_count(adaptive), 2u);
  EXPECT_EQ(top_value_freq(adaptive), 0u);
}

TEST(Counting, CountTop) {
  // count_top returns the size of the largest group of equal values, and 0 for an empty input;
  // kMax counts three despite kMin between.
  EXPECT_EQ(count_top(std::vector<int64_t>{}), 0u);
  EXPECT_EQ(count_top(std::vector<int64_t>{7}), 1u);
  EXPECT_EQ(count_top(std::vector<int64_t>{kMax, kMin, kMax, kMax}), 3u);
}

TEST(Counting, LargeColumnsAgreeAcrossPaths) {
  // 1000 keys repeated; the dense and sorting paths must agree with a plain tally.
  std::vector<int64_t> dense;
  std::vector<int64_t> sparse;
  for (int64_t i = 0; i < 20000; ++i) {
    // 7919 shares no factor with 1000, so as i runs to 20000 each key from 0 to 999 comes up
    // exactly 20 times, and the extra 0 then makes 21 the top frequency. The sparse copy
    // multiplies by 1'000'000'007 to spread the same keys far apart.
    int64_t k = (i * 7919) % 1000;
    dense.push_back(k);
    sparse.push_back(k * 1'000'000'007LL);
  }
  dense.push_back(0);
  sparse.push_back(0);
  EXPECT_EQ(distinct_count(int_col(dense)), 1000u);
  EXPECT_EQ(distinct_count(int_col(sparse)), 1000u);
  EXPECT_EQ(top_value_freq(int_col(dense)), 21u);
  EXPECT_EQ(top_value_freq(int_col(sparse)), 21u);
}

TEST(Counting, ManyDistinctKeys) {
  // More distinct keys than a hash table is kept for: the sorting path must give the same counts.
  std::vector<int64_t> ints;
  std::vector<double> floats;
  std::vector<uint32_t> codes;
  for (int64_t i = 0; i < 100000; ++i) {
    ints.push_back(i * 1'000'003LL);
    floats.push_back(static_cast<double>(i) + 0.25);
    // i * 40000 stays below 2^32 for every i here, so all 100000 codes are distinct.
    codes.push_back(static_cast<uint32_t>(i) * 40000u);
  }
  // Four more copies of key 77 lift its count to 5. For the floats the four NaNs form one new key
  // of count 4 while every other float stays unique, giving 100001 distinct values.
  for (int k = 0; k < 4; ++k) {
    ints.push_back(77 * 1'000'003LL);
    floats.push_back(std::nan(""));
    codes.push_back(77u * 40000u);
  }
  EXPECT_EQ(distinct_count(int_col(ints)), 100000u);
  EXPECT_EQ(top_value_freq(int_col(ints)), 5u);
  EXPECT_EQ(distinct_count(float_col(floats)), 100001u);
  EXPECT_EQ(top_value_freq(float_col(floats)), 4u);
  Column cat = categorical_col({}, codes);
  EXPECT_EQ(distinct_count(cat), 100000u);
  EXPECT_EQ(top_value_freq(cat), 5u);
}

}  // namespace
}  // namespace tarvel_osgrim
