// Quantiles of inputs large enough to be selected bucket by bucket agree bit for bit with the
// sorting quantile.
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

TEST(BucketedQuantiles, AgreeWithSortedQuantiles) {
  struct Case {
    const char* name;
    std::vector<double> values;
  };
  // The generator is a 64-bit linear congruential step whose products wrap modulo 2^64; the fixed
  // seed makes every run draw the same data, and the shift drops the 11 low bits.
  uint64_t x = 99;
  auto next = [&x] {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x >> 11;
  };
  // All four cases are filled in one loop that shares the generator, so adding, removing or
  // reordering a draw changes the data of every case.
  Case cases[] = {{"spread over many exponents", {}},
                  {"one bucket: nearly equal values", {}},
                  {"few values, signed zeros, infinities and NaN", {}},
                  {"a wanted rank at a bucket edge", {}}};
  for (int i = 0; i < 40000; ++i) {
    const double u = static_cast<double>(next()) / 9007199254740992.0;
    // A power of ten from 1e-15 to 1e14 spreads the values across many exponents.
    cases[0].values.push_back((u - 0.5) * std::pow(10.0, static_cast<double>(next() % 30) - 15));
    // Steps of 1e-15 keep all values within about 1e-12 of 1.0.
    cases[1].values.push_back(1.0 + static_cast<double>(next() % 1000) * 1e-15);
    const double few[] = {0.0,
                          -0.0,
                          3.0,
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity(),
                          std::nan(""),
                          -2.5};
    cases[2].values.push_back(few[next() % 7]);
    cases[3].values.push_back(i < 20000 ? 1.0 : 2.0);  // the median straddles two buckets
  }
  // The repeated 0.5 checks that a duplicate q still gets its own answer.
  const std::vector<double> qs = {0.25, 0.5, 0.75, 0.0, 1.0, 0.001, 0.999, 0.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = quantiles_f64(c.values, qs);
    for (size_t k = 0; k < qs.size(); ++k) {
      EXPECT_TRUE(same_bits(got[k], quantile_f64(c.values, qs[k]))) << "q " << qs[k];
    }
  }
}

}  // namespace
}  // namespace tarvel_osgrim
