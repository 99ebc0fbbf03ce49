// Near-duplicate spellings (E9082): pairs of values within a small edit distance.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "passes.h"

namespace tarvel_osgrim::categorical_detail {

namespace {

// Length of the longest common prefix of a and b, and of their longest common suffix.
size_t common_prefix(std::u32string_view a, std::u32string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
size_t common_suffix(std::u32string_view a, std::u32string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// Positions at which a and b (of equal length) differ, counting stops once it reaches `cap`.
size_t mismatches_up_to(std::u32string_view a, std::u32string_view b, size_t cap) {
  constexpr size_t kBlock = 256;  // counted without a branch, then checked against the cap
  size_t m = 0;
  for (size_t from = 0; from < a.size() && m < cap; from += kBlock) {
    const size_t to = std::min(a.size(), from + kBlock);
    for (size_t i = from; i < to; ++i) m += a[i] != b[i];
  }
  return std::min(m, cap);
}

}  // namespace

uint64_t bounded_levenshtein(std::u32string_view a, std::u32string_view b, uint64_t limit) {
  const uint64_t over = limit == UINT64_MAX ? limit : limit + 1;
  // A common prefix or suffix never changes the distance: an optimal alignment matches it
  // character for character. What is left is often short, or empty.
  const size_t prefix = common_prefix(a, b);
  a.remove_prefix(prefix);
  b.remove_prefix(prefix);
  const size_t suffix = common_suffix(a, b);
  a.remove_suffix(suffix);
  b.remove_suffix(suffix);
  const size_t la = a.size(), lb = b.size();
  if ((la > lb ? la - lb : lb - la) > limit) return over;
  if (la == lb) {
    // Between texts of equal length one edit can only be a substitution, so up to two
    // mismatched positions are exactly that distance; only more need the programme.
    if (const size_t m = mismatches_up_to(a, b, 3); m < 3) return std::min<uint64_t>(m, over);
  }
  // A cell more than `limit` off the diagonal holds at least that distance, so only the band
  // around the diagonal is computed and everything outside it reads as `over`: the result is
  // min(distance, over), in time linear in the length.
  const size_t band = static_cast<size_t>(std::min<uint64_t>(limit, std::max(la, lb)));
  auto plus = [over](uint64_t x, uint64_t d) { return x >= over - d ? over : x + d; };
  std::vector<uint64_t> prev(lb + 1, over), cur(lb + 1, over);
  for (size_t j = 0; j <= std::min(lb, band); ++j) prev[j] = j;
  for (size_t i = 1; i <= la; ++i) {
    const size_t lo = i > band ? i - band : 0;
    const size_t hi = std::min(lb, i + band);
    uint64_t row_min = over;
    if (lo == 0) {
      cur[0] = i;
      row_min = i;
    } else {
      cur[lo - 1] = over;
    }
    for (size_t j = std::max<size_t>(lo, 1); j <= hi; ++j) {
      const uint64_t substitute = plus(prev[j - 1], a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({plus(prev[j], 1), plus(cur[j - 1], 1), substitute});
      row_min = std::min(row_min, cur[j]);
    }
    if (hi + 1 <= lb) cur[hi + 1] = over;
    // Row minima never decrease, so once one passes the limit the distance does too.
    if (row_min > limit) return over;
    std::swap(prev, cur);
  }
  return std::min(prev[lb], over);
}

namespace {

struct Candidate {
  std::string_view value;
  uint64_t count;
  std::u32string chars;
};

struct Pair {
  std::string_view a;
  std::string_view b;
  uint64_t distance;
  uint64_t count_a;
  uint64_t count_b;
};

// Lower bounds on the common prefix and suffix of every pair of candidates, from neighbours
// only: a common prefix of x and y and of y and z is one of x and z too, so the shortest of the
// shared prefixes along a run of candidates binds its two ends (exactly so when the run is in
// order), and likewise for suffixes along the candidates ordered by their reversed text. Long
// values that differ near one end then cost the scan little more than one pass over each.
class SharedEnds {
 public:
  explicit SharedEnds(const std::vector<Candidate>& c) : rank_(c.size()) {
    const size_t m = c.size();
    for (size_t k = 0; k + 1 < m; ++k) {
      prefix_with_next.push_back(common_prefix(c[k].chars, c[k + 1].chars));
    }
    std::vector<size_t> by_end(m);
    for (size_t k = 0; k < m; ++k) by_end[k] = k;
    std::sort(by_end.begin(), by_end.end(), [&](size_t x, size_t y) {
      return std::lexicographical_compare(c[x].chars.rbegin(), c[x].chars.rend(),
                                          c[y].chars.rbegin(), c[y].chars.rend());
    });
    for (size_t r = 0; r < m; ++r) rank_[by_end[r]] = r;
    std::vector<size_t> suffix_with_next;
    for (size_t r = 0; r + 1 < m; ++r) {
      suffix_with_next.push_back(common_suffix(c[by_end[r]].chars, c[by_end[r + 1]].chars));
    }
    // suffix_[r][t]: the bound for the candidates at ranks r < t.
    suffix_.assign(m, std::vector<size_t>(m, 0));
    for (size_t r = 0; r < m; ++r) {
      size_t shared = SIZE_MAX;
      for (size_t t = r + 1; t < m; ++t) {
        shared = std::min(shared, suffix_with_next[t - 1]);
        suffix_[r][t] = shared;
      }
    }
  }

  // The candidates' prefix shared with the next one, in candidate order.
  std::vector<size_t> prefix_with_next;
  // A common suffix length of candidates i and j (i != j).
  size_t suffix(size_t i, size_t j) const {
    return suffix_[std::min(rank_[i], rank_[j])][std::max(rank_[i], rank_[j])];
  }

 private:
  std::vector<size_t> rank_;
  std::vector<std::vector<size_t>> suffix_;
};

void emit_skipped_scan(const PassInput& in, const CountedColumn& col,
                       std::vector<ValidationFinding>& out) {
  const uint64_t cap = in.config.max_categories_for_edit_distance;
  std::string message = "column `" + *col.name + "` has " + std::to_string(col.counts.size()) +
                        " distinct values, above the edit-distance scan cap (" +
                        std::to_string(cap) + "); skipped";
  out.push_back(make_finding("E9082", Severity::Info, std::move(message), *col.name,
                             {FindingEvidence::count("n_distinct", col.counts.size()),
                              FindingEvidence::count("scan_cap", cap)},
                             in.n_rows,
                             {"edit-distance scan is O(N²·L); skipped to preserve responsiveness"},
                             {"raise `max_categories_for_edit_distance` if you need this column "
                              "scanned"}));
}

}  // namespace

void pass_near_duplicates(const PassInput& in, std::vector<ValidationFinding>& out) {
  const CategoricalQualityConfig& cfg = in.config;
  const uint64_t limit = cfg.edit_distance_threshold;
  for (const CountedColumn& col : in.columns) {
    if (col.counts.size() < 2) continue;
    if (col.counts.size() > cfg.max_categories_for_edit_distance) {
      emit_skipped_scan(in, col, out);
      continue;
    }
    std::vector<Candidate> candidates;
    for (const auto& [value, count] : col.counts) {
      std::u32string chars = decode_chars(value);
      if (chars.size() >= cfg.min_string_len) {
        candidates.push_back(Candidate{value, count, std::move(chars)});
      }
    }
    if (candidates.size() < 2) continue;
    auto by_value = [](const Candidate& x, const Candidate& y) { return x.value < y.value; };
    if (!std::is_sorted(candidates.begin(), candidates.end(), by_value)) {
      std::sort(candidates.begin(), candidates.end(), by_value);
    }

    const SharedEnds ends(candidates);
    std::vector<Pair> pairs;
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& a = candidates[i];
      size_t prefix = SIZE_MAX;
      for (size_t j = i + 1; j < candidates.size(); ++j) {
        const Candidate& b = candidates[j];
        prefix = std::min(prefix, ends.prefix_with_next[j - 1]);
        // Only what lies between the ends the two are known to share is compared; pairs whose
        // lengths differ by more than the limit return at once.
        const size_t shorter = std::min(a.chars.size(), b.chars.size());
        const size_t suffix = std::min(ends.suffix(i, j), shorter - prefix);
        const std::u32string_view va(a.chars), vb(b.chars);
        const uint64_t d =
            bounded_levenshtein(va.substr(prefix, va.size() - prefix - suffix),
                                vb.substr(prefix, vb.size() - prefix - suffix), limit);
        if (d <= limit) pairs.push_back(Pair{a.value, b.value, d, a.count, b.count});
      }
    }
    if (pairs.empty()) continue;

    // Pairs were made in candidate order, which is value order, so a stable sort by distance
    // leaves each distance's pairs ordered by a, then b, without comparing long texts again.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.distance < y.distance; });
    uint64_t rows = 0;
    for (const Pair& p : pairs) rows += p.count_a + p.count_b;
    std::string sample;
    for (size_t i = 0; i < pairs.size() && i < 5; ++i) {
      if (i > 0) sample += "; ";
      append_quoted(sample, pairs[i].a);
      sample += '~';
      append_quoted(sample, pairs[i].b);
      sample += "(d=";
      sample += std::to_string(pairs[i].distance);
      sample += ')';
    }

    std::string message = "column `" + *col.name + "` has " + std::to_string(pairs.size()) +
                          " near-duplicate category pair(s) within edit distance ≤ " +
                          std::to_string(limit);
    out.push_back(make_finding(
        "E9082", Severity::Warning, std::move(message), *col.name,
        {FindingEvidence::count("n_near_dup_pairs", pairs.size()),
         FindingEvidence::count("edit_distance_threshold", limit),
         FindingEvidence::count("rows_in_pairs", rows),
         FindingEvidence::sample("sample", std::move(sample))},
        in.n_rows,
        {"Levenshtein distance is character-level; short strings produce noise (cap via "
         "min_string_len)",
         "high-d small-edit pairs may be legitimate (e.g. \"USA\" vs \"USB\" — different "
         "products)"},
        {"review pairs; consolidate via controlled vocabulary if they are semantic duplicates",
         "for typo-driven duplicates, normalize at ingest with a fuzzy-match lookup"}));
  }
}

}  // namespace tarvel_osgrim::categorical_detail
