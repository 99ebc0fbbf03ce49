/*
 * Checks a limit-bounded Levenshtein distance and the near-duplicate pass that is built on it, by
 * comparing each with a slow reference. `bounded_levenshtein(a, b, limit)` gives the true distance
 * when it is within `limit` and `limit + 1` otherwise, so the reference caps its result the same
 * way. The `near_duplicates` helper wraps one column of distinct values and counts into a
 * `PassInput` with the default config, runs `pass_near_duplicates`, and `summary` flattens the
 * finding into one comparable line. The random tests use fixed seeds, so any failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../src/categorical/passes.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim::categorical_detail {
namespace {

// The full dynamic programme, capped at limit + 1 afterwards.
uint64_t plain_levenshtein(const std::u32string& a, const std::u32string& b, uint64_t limit) {
  // d[i][j] is the distance between the first i characters of a and the first j characters of b;
  // the whole table is kept, so work and memory are |a|·|b|.
  std::vector<std::vector<uint64_t>> d(a.size() + 1, std::vector<uint64_t>(b.size() + 1));
  // Turning a prefix into the empty text costs one deletion per character, and building one from
  // nothing costs one insertion per character.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      // Deletion, insertion, or substitution, where a matching character is free. There is no
      // transposition step, so swapping two characters costs 2.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
  }
  // Capping makes the reference report any distance above the limit the way the bounded version
  // does. For kitten/sitting with limit 2, the distance 3 is capped to min(3, 3) = 3.
  return std::min(d[a.size()][b.size()], limit + 1);
}

// Case counts as one substitution (Premium/premium). é is one character in a u32string, so
// café/cafe is 1. An over-limit result is limit + 1: "" against "abc" with limit 2 gives 3.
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
    // The distance must not depend on argument order, so each case is also checked with the two
    // values swapped.
    EXPECT_EQ(bounded_levenshtein(c.b, c.a, c.limit), c.want);
  }
}

TEST(EditDistance, AgreesWithTheFullProgramme) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 4000; ++round) {
    auto word = [&] {
      // Words have 0 to 8 letters drawn from a, b and c only, so close pairs and empty words are
      // common.
      std::u32string s(rng() % 9, U'a');
      for (auto& c : s) c = static_cast<char32_t>(U'a' + rng() % 3);
      return s;
    };
    const std::u32string a = word(), b = word();
    // Limits 0 to 4 place many pairs above the cap and many below it.
    const uint64_t limit = rng() % 5;
    ASSERT_EQ(bounded_levenshtein(a, b, limit), plain_levenshtein(a, b, limit))
        << "limit " << limit << " sizes " << a.size() << "," << b.size();
  }
}

TEST(EditDistance, LongNearlyEqualValuesStayCheap) {
  // Quadratic work here would take seconds; the band keeps it linear.
  std::u32string a(200000, U'x'), b = a;
  // A single substitution in the middle of 200000 characters gives distance 1.
  b[100000] = U'y';
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 1u);
  // The appended character adds an insertion, which makes 2 and is still within the limit.
  b.push_back(U'z');
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 2u);
  // A third edit exceeds limit 2, so the capped answer is limit + 1 = 3.
  b[5] = U'q';
  EXPECT_EQ(bounded_levenshtein(a, b, 2), 3u);
}

// With UINT64_MAX as the limit, limit + 1 wraps to zero in uint64_t, so these expectations are the
// real distances rather than a capped value.
TEST(EditDistance, UnboundedLimitDoesNotOverflow) {
  EXPECT_EQ(bounded_levenshtein(U"abc", U"xyz", UINT64_MAX), 3u);
  EXPECT_EQ(bounded_levenshtein(U"", U"", UINT64_MAX), 0u);
}

// Runs the near-duplicate pass on one column given as distinct values with their counts.
std::vector<ValidationFinding> near_duplicates(
    const std::vector<std::pair<std::string, uint64_t>>& counts) {
  // `CountedColumn` stores a pointer to this name, so the name must outlive the pass call below.
  // Rows is the sum of all the counts.
  const std::string name = "c";
  uint64_t rows = 0;
  for (const auto& vc : counts) rows += vc.second;
  CountView view;
  for (const auto& [text, count] : counts) view.emplace_back(text, count);
  const std::vector<CountedColumn> columns = {{&name, std::move(view)}};
  // The expectations in the scan tests below assume this default config.
  const CategoricalQualityConfig config;
  std::vector<ValidationFinding> out;
  pass_near_duplicates(PassInput{columns, rows, config}, out);
  return out;
}

// The finding's pair count, rows in pairs and examples, or "" for no finding.
std::string summary(const std::vector<ValidationFinding>& out) {
  // No finding gives "", which is also what the reference builds when it finds no pairs.
  if (out.empty()) return "";
  return std::to_string(testing::ev_count(out[0], "n_near_dup_pairs")) + " pairs, " +
         std::to_string(testing::ev_count(out[0], "rows_in_pairs")) +
         " rows: " + testing::ev_sample(out[0], "sample");
}

// The reference compares every pair of distinct values by decoded characters. It skips values
// shorter than 4 characters and keeps pairs with distance at most 2. It orders the pairs by
// distance, sums the rows of both sides over all pairs, and quotes only the first five pairs.
TEST(NearDuplicateScan, AgreesWithThePlainScan) {
  // Values built from a few shared heads and tails around short cores, with ill-formed bytes
  // that decode alike though their bytes differ, so neighbours in value order share ends in
  // many ways.
  std::mt19937 rng(777);
  const std::vector<std::string> heads = {"", "pre", "prefix-", "pr\xff", "pr\xfe"};
  const std::vector<std::string> tails = {"", "-suf", "suffix", "\xff", "x\xfe"};
  // Single bytes picked from this core can split the two-byte é, which adds more ill-formed bytes
  // to the values.
  const std::string core = "abc\xc3\xa9";
  for (int round = 0; round < 20; ++round) {
    std::map<std::string, uint64_t> distinct;
    // The map drops repeated values and keeps them in byte order. A value drawn again only has its
    // count overwritten, so the loop runs until 60 distinct values exist.
    while (distinct.size() < 60) {
      std::string mid;
      for (size_t k = rng() % 5; k > 0; --k) mid.push_back(core[rng() % core.size()]);
      distinct[heads[rng() % heads.size()] + mid + tails[rng() % tails.size()]] = 1 + rng() % 4;
    }
    // The vector keeps the map's byte order. The pair indices a < b and the sample's left and
    // right sides follow that order.
    const std::vector<std::pair<std::string, uint64_t>> counts(distinct.begin(), distinct.end());

    struct Pair {
      uint64_t d;
      size_t a, b;
    };
    std::vector<std::u32string> chars;
    // Distances are taken over decoded characters, so ill-formed bytes that decode alike compare
    // as equal characters.
    for (const auto& vc : counts) chars.push_back(decode_chars(vc.first));
    std::vector<Pair> pairs;
    for (size_t a = 0; a < counts.size(); ++a) {
      for (size_t b = a + 1; b < counts.size(); ++b) {
        if (chars[a].size() < 4 || chars[b].size() < 4) continue;
        const uint64_t d = plain_levenshtein(chars[a], chars[b], 2);
        if (d <= 2) pairs.push_back({d, a, b});
      }
    }
    std::string expected;
    if (!pairs.empty()) {
      // The sort is stable, so pairs at equal distance keep their (a, b) value order. The d=1
      // pairs come before the d=2 pairs.
      std::stable_sort(pairs.begin(), pairs.end(),
                       [](const Pair& x, const Pair& y) { return x.d < y.d; });
      uint64_t rows = 0;
      std::string sample;
      for (size_t k = 0; k < pairs.size(); ++k) {
        // Rows are summed over every pair, not just the five quoted ones. A value that appears in
        // two pairs adds its count twice.
        rows += counts[pairs[k].a].second + counts[pairs[k].b].second;
        if (k >= 5) continue;
        if (k > 0) sample += "; ";
        append_quoted(sample, counts[pairs[k].a].first);
        sample += "~";
        append_quoted(sample, counts[pairs[k].b].first);
        sample += "(d=" + std::to_string(pairs[k].d) + ")";
      }
      expected =
          std::to_string(pairs.size()) + " pairs, " + std::to_string(rows) + " rows: " + sample;
    }
    ASSERT_EQ(summary(near_duplicates(counts)), expected) << "round " << round;
  }
}

TEST(NearDuplicateScan, LongValuesCountAsTheirDifferingParts) {
  // Tails k000..k199: whatever long text sits before, after or around them, the pairs and
  // their rows are those of the tails alone.
  const std::string body(3000, 'x');
  std::vector<std::pair<std::string, uint64_t>> tails, after, before, around;
  for (int k = 0; k < 200; ++k) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "k%03d", k);
    // The counts cycle 1, 2, 3, so the row totals depend on which tails pair up.
    const uint64_t count = 1 + static_cast<uint64_t>(k % 3);
    tails.emplace_back(tail, count);
    after.emplace_back(body + tail, count);
    before.emplace_back(tail + body, count);
    around.emplace_back(body + tail + body, count);
  }
  // Exactly one finding is expected. With none, the pair is zeros, so the comparisons below still
  // run and fail clearly.
  auto pairs_and_rows = [](const std::vector<ValidationFinding>& out) {
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? std::pair<uint64_t, uint64_t>{}
                       : std::pair{testing::ev_count(out[0], "n_near_dup_pairs"),
                                   testing::ev_count(out[0], "rows_in_pairs")};
  };
  const auto expected = pairs_and_rows(near_duplicates(tails));
  // This guard makes sure the tails alone produce many pairs, so the equalities below are not
  // trivially between empty results.
  EXPECT_GT(expected.first, 1000u);
  // The 3000 shared characters sit after the tails here, before them next, and on both sides last.
  // None of these placements may add or remove pairs or rows.
  EXPECT_EQ(pairs_and_rows(near_duplicates(after)), expected);
  EXPECT_EQ(pairs_and_rows(near_duplicates(before)), expected);
  EXPECT_EQ(pairs_and_rows(near_duplicates(around)), expected);
}

}  // namespace
}  // namespace tarvel_osgrim::categorical_detail
