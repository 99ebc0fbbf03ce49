/*
 * Checks that quantiles_f64, given a list of q, returns for each q exactly what quantile_f64
 * returns for that q alone, over hand-picked edge inputs and one pseudo-random input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "tarvel/stats.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using testing::same_bits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Selection gives exactly what the sorting quantile gives, at every q at once.
TEST(QuantilesBySelection, EqualToSortedQuantiles) {
  std::vector<double> pseudo;
  uint64_t x = 7;
  for (int i = 0; i < 1001; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // Taking the high bits modulo 50, minus 25, yields integers from -25 to 24, so the 1001 values
    // hold many ties.
    pseudo.push_back(static_cast<double>((x >> 40) % 50) - 25.0);
  }
  const std::vector<std::vector<double>> inputs = {
      {4, 1, 3, 2}, {7},       {kNaN, 7},        {kNaN, kNaN}, {}, {0.0, -0.0, 0.0, -0.0, 0.0},
      {-0.0, 0.0},  {1, kInf}, {-kInf, kInf, 3}, pseudo,
  };
  // Out-of-range and NaN q values must match as well.
  const std::vector<double> qs = {0.5, 0.0, 1.0, 0.25, 0.75, 0.1, 0.999, -0.1, 1.5, kNaN, 0.5};
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto got = quantiles_f64(inputs[i], qs);
    ASSERT_EQ(got.size(), qs.size());
    for (size_t k = 0; k < qs.size(); ++k) {
      EXPECT_TRUE(same_bits(got[k], quantile_f64(inputs[i], qs[k])))
          << "input " << i << " q " << qs[k];
    }
  }
}

}  // namespace
}  // namespace tarvel_osgrim
