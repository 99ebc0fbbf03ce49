#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../../src/categorical/passes.h"

namespace tarvel::categorical_detail {
namespace {

// The full dynamic programme, capped at limit + 1 afterwards.
uint64_t plain_levenshtein(const std::u32string& a, const std::u32string& b, uint64_t limit) {
  std::vector<std::vector<uint64_t>> d(a.size() + 1, std::vector<uint64_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
  }
  return std::min(d[a.size()][b.size()], limit + 1);
}

TEST(EditDistance, Examples) {
  struct Case {
    std::u32string a, b;
    uint64_t limit, want;
  } cases[] = {
      {U"kitten", U"sitting", 2, 3},
      {U"kitten", U"sitting", 3, 3},
      {U"Premium", U"premium", 2, 1},
      {U"", U"ab", 2, 2},
      {U"", U"abc", 2, 3},
      {U"abc", U"abc", 0, 0},
      {U"abcd", U"abdc", 2, 2},
      {U"café", U"cafe", 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_levenshtein(c.a, c.b, c.limit), c.want);
    EXPECT_EQ(bounded_levenshtein(c.b, c.a, c.limit), c.want);
  }
}

TEST(EditDistance, AgreesWithTheFullProgramme) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 4000; ++round) {
    auto word = [&] {
      std::u32string s(rng() % 9, U'a');
      for (auto& c : s) c = static_cast<char32_t>(U'a' + rng() % 3);
      return s;
    };
    const std::u32string a = word(), b = word();
    const uint64_t limit = rng() % 5;
    ASSERT_EQ(bounded_levenshtein(a, b, limit), plain_levenshtein(a, b, limit))
        << "limit " << limit << " sizes " << a.size() << "," << b.size();
  }
}

TEST(EditDistance, LongNearlyEqualValuesStayCheap) {
  // Quadratic work here would take seconds; the band keeps it linear.
  std::u32string a(200000, U'x'), b = a;
  b[100000] = U'y';
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 1u);
  b.push_back(U'z');
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 2u);
  b[5] = U'q';
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 3u);
}

TEST(EditDistance, UnboundedLimitDoesNotOverflow) {
  EXPECT_EQ(bounded_levenshtein(U"abc", U"xyz", UINT64_MAX), 3u);
  EXPECT_EQ(bounded_levenshtein(U"", U"", UINT64_MAX), 0u);
}

}  // namespace
}  // namespace tarvel::categorical_detail
