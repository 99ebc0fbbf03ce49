// Near-duplicate spellings (E9082): pairs of values within a small edit distance.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "passes.h"

namespace tarvel::categorical_detail {

uint64_t bounded_levenshtein(const std::u32string& a, const std::u32string& b, uint64_t limit) {
  const uint64_t over = limit == UINT64_MAX ? limit : limit + 1;
  const size_t la = a.size(), lb = b.size();
  if ((la > lb ? la - lb : lb - la) > limit) return over;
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

    std::vector<Pair> pairs;
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& a = candidates[i];
      for (size_t j = i + 1; j < candidates.size(); ++j) {
        const Candidate& b = candidates[j];
        // Pairs whose lengths differ by more than the limit return at once.
        const uint64_t d = bounded_levenshtein(a.chars, b.chars, limit);
        if (d <= limit) pairs.push_back(Pair{a.value, b.value, d, a.count, b.count});
      }
    }
    if (pairs.empty()) continue;

    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      if (x.distance != y.distance) return x.distance < y.distance;
      if (x.a != y.a) return x.a < y.a;
      return x.b < y.b;
    });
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

}  // namespace tarvel::categorical_detail
