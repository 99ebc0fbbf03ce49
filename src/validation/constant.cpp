// Constant and near-constant columns (E9010, E9011) and high distinct ratios of text-like
// columns (E9015).
#include <algorithm>
#include <cstdint>
#include <optional>

#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

ValidationFinding constant_finding(const std::string& column, size_t distinct, size_t n_rows) {
  return ValidationFinding::create("E9010", Severity::Warning,
                                   "column `" + column + "` is constant", column, std::nullopt,
                                   {FindingEvidence::count("distinct", distinct)}, n_rows,
                                   {"constant features carry no predictive signal"},
                                   {"drop the column or check whether the ingest is correct"});
}

ValidationFinding near_constant_finding(const std::string& column, double ratio, size_t distinct,
                                        double threshold, size_t n_rows) {
  return ValidationFinding::create("E9011", Severity::Notice,
                                   "column `" + column + "` is near-constant: top value occupies " +
                                       format_fixed(ratio * 100.0, 1) + "% of rows",
                                   column, std::nullopt,
                                   {FindingEvidence::ratio("top_freq_ratio", ratio),
                                    FindingEvidence::count("distinct", distinct)},
                                   n_rows,
                                   {"near-constant threshold " + format_fixed(threshold, 2)},
                                   {"consider whether this column carries useful signal",
                                    "examine the rare-value rows manually"});
}

ValidationFinding high_cardinality_finding(const std::string& column, size_t distinct,
                                           std::string_view kind, double ratio, size_t n_rows) {
  return ValidationFinding::create(
      "E9015", Severity::Notice,
      "column `" + column + "` has " + std::to_string(distinct) + " distinct " + std::string(kind) +
          " values out of " + std::to_string(n_rows) + " rows (" + format_fixed(ratio * 100.0, 0) +
          "%)",
      column, std::nullopt,
      {FindingEvidence::count("n_distinct", distinct),
       FindingEvidence::ratio("cardinality_ratio", ratio)},
      n_rows, {"high cardinality may indicate IDs leaking as features"},
      {"verify this column is intended to be high-cardinality",
       "if not, consider grouping or hashing"});
}

}  // namespace

// Skips empty columns. For the others, it finds a cap on distinct values past which no
// near-constant finding is possible, then tallies up to that cap. It reports E9010 for fewer than
// two distinct values, or E9011 when the top value's share reaches the threshold.
void check_constant_columns(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  const double threshold = ctx.config.near_constant_threshold;
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const auto& [name, column] = ctx.columns[i];
    const size_t len = column.n_rows();
    if (len == 0) continue;
    // d distinct row values leave at most len - d + 1 rows to the top one; once that share
    // is below the threshold no finding is possible, so counting stops at the first such d.
    // An adaptive column's d counts its dictionary, used or not, so the bound does not hold
    // there.
    auto top_share_bound_below = [&](size_t d) {
      return static_cast<double>(len - d + 1) / static_cast<double>(len) < threshold;
    };
    size_t cap = SIZE_MAX;
    // Binary search for the smallest d at which the bound drops below the threshold; this works
    // because (len - d + 1) / len shrinks as d grows. Example: len 100 and threshold 0.95 need 101
    // - d < 95, so cap is 7. If even d = len keeps the bound at or above the threshold, cap stays
    // SIZE_MAX and the tally is never cut short.
    if (column.kind() != ColumnKind::CategoricalAdaptive && top_share_bound_below(len)) {
      size_t lo = 2, hi = len;  // the bound holds at hi; find the smallest such d >= 2
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (top_share_bound_below(mid)) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      cap = lo;
    }
    // A prebuilt text dictionary, when present, gives a full tally with no cap.
    const TextDictionary* dict = ctx.texts != nullptr ? ctx.texts->at(i) : nullptr;
    const std::optional<ValueTally> tally =
        dict != nullptr ? ValueTally{dict->distinct(), dict->top} : value_tally_within(column, cap);
    if (!tally) continue;  // at least cap distinct values: the bound holds
    if (ctx.counts != nullptr) ctx.counts->tally[i] = *tally;  // every row was read
    const size_t distinct = tally->distinct;
    if (distinct < 2) {
      out.push_back(constant_finding(name, distinct, ctx.n_rows));
      continue;
    }
    // With every row counted, a distinct count that already puts the bound below the threshold
    // rules out a near-constant top value without computing the ratio.
    if (column.kind() != ColumnKind::CategoricalAdaptive && top_share_bound_below(distinct)) {
      continue;
    }
    // The ratio uses the column's own length, while the finding reports ctx.n_rows.
    const double ratio = static_cast<double>(tally->top) / static_cast<double>(len);
    if (ratio >= threshold) {
      out.push_back(near_constant_finding(name, ratio, distinct, threshold, ctx.n_rows));
    }
  }
}

// Reports E9015 for Categorical, CategoricalAdaptive and Str columns whose distinct share of the
// rows reaches high_cardinality_ratio; other kinds, and frames under 10 rows, are skipped.
// Example: 95 distinct values in 100 rows give 0.95.
void check_distinct_ratio(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  if (ctx.n_rows < 10) return;
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const auto& [name, column] = ctx.columns[i];
    size_t distinct = 0;
    // Categorical columns count their declared levels, used or not.
    if (const auto* c = column.get_if<CategoricalColumn>()) {
      distinct = c->categories.size();
    } else if (const auto* c = column.get_if<CategoricalAdaptiveColumn>()) {
      distinct = c->dict.entries.size();
    } else if (column.kind() == ColumnKind::Str) {
      std::optional<ValueTally>* kept = ctx.counts == nullptr ? nullptr : &ctx.counts->tally[i];
      const TextDictionary* dict = ctx.texts != nullptr ? ctx.texts->at(i) : nullptr;
      if (dict != nullptr) {
        distinct = dict->distinct();
      } else {
        // A Str column's full tally is computed once and kept in ctx.counts for later readers.
        // Without ctx.counts, distinct_count runs and nothing is kept.
        if (kept != nullptr && !kept->has_value()) *kept = value_tally(column);
        distinct = kept != nullptr ? (*kept)->distinct : distinct_count(column);
      }
    } else {
      continue;
    }
    const double ratio =
        static_cast<double>(distinct) / static_cast<double>(std::max<size_t>(ctx.n_rows, 1));
    if (ratio >= ctx.config.high_cardinality_ratio) {
      out.push_back(
          high_cardinality_finding(name, distinct, column.kind_name(), ratio, ctx.n_rows));
    }
  }
}

}  // namespace tarvel_osgrim
