// Numeric outliers by Tukey fences and modified Z-score together (E9040 mild, E9041 extreme),
// and values that look like placeholders for "missing" (E9007).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

// Tukey fence multipliers and modified-Z cutoffs for the mild and extreme classes.
constexpr double kMildIqr = 1.5;
constexpr double kExtremeIqr = 3.0;
constexpr double kMildZ = 3.5;
constexpr double kExtremeZ = 5.0;
// Columns with fewer non-NaN values than this are not classified at all.
constexpr size_t kMinValues = 20;
// Scale applied to (v − median) / MAD when computing the modified Z-score.
constexpr double kZConstant = 0.6745;

// Candidates checked against Float and Int columns. Float values match within 1e-12 and Int values
// match exactly.
constexpr std::array<double, 6> kNumericSentinels = {-1, -99, -999, -9999, 999, 9999};
// Matched by exact, case-sensitive equality. The longest entry has 7 bytes, which is why longer
// cells are skipped without comparing.
constexpr std::array<std::string_view, 13> kTextSentinels = {
    "",        "NA",      "N/A",     "null",    "NULL", "Null", "None",
    "unknown", "Unknown", "missing", "MISSING", "-",    "?"};

struct OutlierStats {
  // `n_valid` is the number of non-NaN values. It serves as the row base of both outlier findings.
  size_t n_valid = 0;
  uint64_t n_mild = 0;
  uint64_t n_extreme = 0;
  // Holds up to three entries of the form "rowR=V", separated by commas.
  std::string extreme_sample;
  double q1 = 0, q3 = 0, iqr = 0, mad = 0;
};

// The two outlier classes of a value, by fences and modified Z-score together.
struct OutlierRules {
  // `use_iqr` and `use_z` turn a rule off when its spread is not positive. A NaN MAD also fails
  // `mad > 0`, so `z()` is only ever reached with a nonzero MAD.
  double median, mad;
  bool use_iqr, use_z;
  double ext_lo, ext_hi, mild_lo, mild_hi;

  // For example, q1=10 and q3=20 give iqr=10, mild fences of −5 and 35, and extreme fences of −20
  // and 50.
  OutlierRules(const OutlierStats& s, double median_value)
      : median(median_value),
        mad(s.mad),
        use_iqr(s.iqr > 0),
        use_z(s.mad > 0),
        ext_lo(s.q1 - kExtremeIqr * s.iqr),
        ext_hi(s.q3 + kExtremeIqr * s.iqr),
        mild_lo(s.q1 - kMildIqr * s.iqr),
        mild_hi(s.q3 + kMildIqr * s.iqr) {}

  // For example, with median 15 and MAD 5, the value 40 scores 0.6745 × 25 / 5 ≈ 3.37. That is
  // below 3.5, so only the IQR fence (35) flags it as mild.
  double z(double v) const { return std::fabs(kZConstant * (v - median) / mad); }
  bool extreme(double v) const {
    return (use_iqr && (v < ext_lo || v > ext_hi)) || (use_z && z(v) >= kExtremeZ);
  }
  // Mild or extreme.
  bool flagged(double v) const {
    // Because this includes every extreme value, the mild count is obtained by subtracting the
    // extreme count.
    return extreme(v) || (use_iqr && (v < mild_lo || v > mild_hi)) || (use_z && z(v) >= kMildZ);
  }
};

// Rows of an Int or Float column with their values as doubles, NaN rows skipped, in row order
// until visit returns false.
template <class Visit>
void visit_rows(const Column& column, Visit visit) {
  // `r` is the position in the full value array, NaN rows included, so reported row numbers match
  // the column's own rows. Returning from the inner lambda ends the scan early.
  with_numeric_values(column, [&](const auto& values) {
    for (size_t r = 0; r < values.size(); ++r) {
      const double v = static_cast<double>(values[r]);
      if (!std::isnan(v) && !visit(r, v)) return;
    }
  });
}

// Classifies the values of a column, and records its value tally in `counts` (when set) if no
// earlier check did; false when the column is skipped.
bool classify_outliers(const Column& column, size_t index, SortedColumns& sorted_columns,
                       ColumnCounts* counts, OutlierStats& s) {
  // Int columns have no NaN, so every row counts as valid.
  if (const auto* c = column.get_if<FloatColumn>()) {
    s.n_valid = 0;
    for (double v : c->values) s.n_valid += !std::isnan(v);
  } else {
    s.n_valid = column.n_rows();
  }
  if (s.n_valid < kMinValues) return false;
  // The sorted copy excludes NaN rows, which is why its size is subtracted from `n_rows` below.
  const SortedNumeric& sorted = *sorted_columns.sorted(index);
  if (counts != nullptr && !counts->tally[index]) {
    // The copy's runs are the column's value counts, NaN rows aside (one value among them).
    const ValueRuns& runs = *sorted_columns.runs(index);
    const uint64_t nan_rows = column.n_rows() - sorted.size();
    // NaN counts as one extra distinct value, and the largest count is the maximum of the longest
    // run and the NaN rows. For example, 5 distinct values, a longest run of 4 and 6 NaN rows give
    // {6, 6}.
    counts->tally[index] =
        ValueTally{runs.distinct + (nan_rows > 0 ? 1 : 0), std::max(runs.longest, nan_rows)};
  }
  // The quantiles exist because at least `kMinValues` sorted values are present.
  s.q1 = *sorted.quantile(0.25);
  const double median = *sorted.quantile(0.5);
  s.q3 = *sorted.quantile(0.75);
  s.iqr = s.q3 - s.q1;
  // Absent (every difference NaN) reads as NaN, which enables no rule below.
  s.mad = sorted.deviation_quantile(median, 0.5).value_or(std::numeric_limits<double>::quiet_NaN());
  // A column with no spread in either measure, such as a constant one, has no outliers to report.
  if (s.iqr <= 0 && s.mad <= 0) return false;

  // Each class holds the values furthest from the median on either side (the fences lie
  // outside the quartiles, which hold the median, and the score grows with the distance), so
  // the sorted copy counts them at its two ends.
  const OutlierRules rules(s, median);
  s.n_extreme = sorted.count_tails(median, [&](double v) { return rules.extreme(v); });
  s.n_mild = sorted.count_tails(median, [&](double v) { return rules.flagged(v); }) - s.n_extreme;
  // The sample shows at most three extreme rows.
  const uint64_t shown = std::min<uint64_t>(s.n_extreme, 3);
  uint64_t seen = 0;
  if (shown > 0) {
    // Rows are visited in row order, so the sample lists the earliest extreme rows, not the most
    // distant ones.
    visit_rows(column, [&](size_t r, double v) {
      if (!rules.extreme(v)) return true;
      if (seen > 0) s.extreme_sample.push_back(',');
      s.extreme_sample += "row" + std::to_string(r) + "=" + format_float(v);
      // Scanning stops as soon as `shown` entries have been written.
      return ++seen < shown;
    });
  }
  return true;
}

ValidationFinding mild_outliers_finding(const std::string& column, const OutlierStats& s) {
  return ValidationFinding::create(
      "E9040", Severity::Notice,
      "column `" + column + "` has " + std::to_string(s.n_mild) +
          " mild outliers (1.5×IQR or |mod-Z| ≥ " + format_fixed(kMildZ, 1) + ")",
      column, std::nullopt,
      {FindingEvidence::count("n_mild", s.n_mild), FindingEvidence::range("iqr_q1_q3", s.q1, s.q3),
       FindingEvidence::metric("iqr", s.iqr), FindingEvidence::metric("mad", s.mad)},
      s.n_valid,
      {"outliers are flagged by IQR (1.5×) or modified-Z (≥3.5)",
       "not all outliers are errors — check whether they're plausible at source"},
      {"inspect the sample rows", "decide imputation, clipping, or 'this is a real tail' policy"});
}

ValidationFinding extreme_outliers_finding(const std::string& column, const OutlierStats& s) {
  return ValidationFinding::create(
      "E9041", Severity::Warning,
      "column `" + column + "` has " + std::to_string(s.n_extreme) +
          " extreme outliers (3×IQR or |mod-Z| ≥ " + format_fixed(kExtremeZ, 1) + ")",
      column, std::nullopt,
      {FindingEvidence::count("n_extreme", s.n_extreme),
       FindingEvidence::sample("sample", s.extreme_sample),
       FindingEvidence::range("iqr_q1_q3", s.q1, s.q3)},
      s.n_valid,
      {"extreme outliers usually indicate sensor errors, sentinel values, or unit-mix-ups"},
      {"verify physical plausibility (e.g. age = 999, temperature = -9999)",
       "consider declaring sentinel values as nulls via NullMask"});
}

// The candidate as a 64-bit integer, saturating like a float-to-int cast; NaN gives 0.
int64_t saturating_int(double c) {
  // A NaN candidate maps to 0.
  if (std::isnan(c)) return 0;
  // The literal is −2^63, exactly the minimum of int64_t. Any value at or beyond either bound
  // clamps instead of being an undefined cast.
  if (c <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  if (c >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(c);
}

}  // namespace

ValidationFinding make_sentinel_finding(const std::string& column, const std::string& value_text,
                                        uint64_t count, size_t n_rows, std::string_view kind) {
  // `n_rows` must be nonzero. For example, 5 occurrences in 200 rows give 0.025, shown as "2.5%".
  const double rate = static_cast<double>(count) / static_cast<double>(n_rows);
  return ValidationFinding::create(
      "E9007", Severity::Info,
      "column `" + column + "` has " + std::to_string(count) + " occurrences of " + value_text +
          " (" + format_fixed(rate * 100.0, 1) + "%); may be a sentinel missing value",
      column, std::nullopt,
      {FindingEvidence::count("occurrences", count), FindingEvidence::ratio("rate", rate),
       FindingEvidence::sample("sentinel", value_text),
       FindingEvidence::sample("kind", std::string(kind))},
      n_rows,
      {"sentinel detection is heuristic — `-1` may be real data in a delta column",
       "Osgrim only surfaces candidates; the user decides whether to treat as null"},
      {"if this is missing, declare it via NullMask::from_indices(...) in v0.2+",
       "or filter / impute at source"});
}

void check_outliers(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  // A locally owned `SortedColumns` is used only when the context provides none.
  SortedColumns own(ctx.columns);
  SortedColumns& sorted = ctx.sorted != nullptr ? *ctx.sorted : own;
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const auto& [name, column] = ctx.columns[i];
    // Only Float and Int columns have numeric quantiles to classify.
    if (column.get_if<FloatColumn>() == nullptr && column.get_if<IntColumn>() == nullptr) continue;
    OutlierStats s;
    if (!classify_outliers(column, i, sorted, ctx.counts, s)) continue;
    if (s.n_mild > 0) out.push_back(mild_outliers_finding(name, s));
    if (s.n_extreme > 0) out.push_back(extreme_outliers_finding(name, s));
  }
}

void check_sentinel_candidates(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  const size_t n_rows = ctx.n_rows;
  if (n_rows == 0) return;
  // A candidate is reported only when it occurs at least 3 times and in at least 1% of rows. For
  // example, 1000 rows need 10 occurrences, while 100 rows need only 3.
  auto reported = [n_rows](uint64_t count) {
    return count >= 3 && static_cast<double>(count) / static_cast<double>(n_rows) >= 0.01;
  };
  for (size_t col = 0; col < ctx.columns.size(); ++col) {
    const auto& [name, column] = ctx.columns[col];
    std::optional<TextDictionary> local;
    // Text dictionaries take precedence over the numeric branches. `local` gives
    // `find_text_dictionary` storage for a dictionary it builds on the spot.
    if (const TextDictionary* dict = find_text_dictionary(ctx.texts, ctx.columns, col, local)) {
      // Each distinct text is matched once and counts for all its rows.
      std::array<uint64_t, kTextSentinels.size()> counts{};
      for (uint32_t code = 0; code < dict->distinct(); ++code) {
        const std::string_view cell = dict->text(code);
        if (cell.size() > 7) continue;
        for (size_t i = 0; i < kTextSentinels.size(); ++i) {
          if (cell == kTextSentinels[i]) {
            // The sentinel texts are all distinct, so a cell can match at most one of them and the
            // loop stops at the first match.
            counts[i] += dict->counts[code];
            break;
          }
        }
      }
      for (size_t i = 0; i < kTextSentinels.size(); ++i) {
        if (reported(counts[i])) {
          out.push_back(make_sentinel_finding(name, quote_debug(kTextSentinels[i]), counts[i],
                                              n_rows, "string"));
        }
      }
    } else if (const auto* c = column.get_if<FloatColumn>()) {
      std::array<uint64_t, kNumericSentinels.size()> counts{};
      for (double v : c->values) {
        if (std::isnan(v)) continue;
        for (size_t i = 0; i < kNumericSentinels.size(); ++i) {
          // The candidates are far apart, so any value can fall within the tolerance of at most
          // one of them.
          if (std::fabs(v - kNumericSentinels[i]) < 1e-12) ++counts[i];
        }
      }
      for (size_t i = 0; i < kNumericSentinels.size(); ++i) {
        if (reported(counts[i])) {
          out.push_back(make_sentinel_finding(name, format_float(kNumericSentinels[i]), counts[i],
                                              n_rows, "numeric"));
        }
      }
    } else if (const auto* c = column.get_if<IntColumn>()) {
      for (double candidate : kNumericSentinels) {
        const int64_t iv = saturating_int(candidate);
        // Candidates without an exact integer form are skipped. Every current entry is integral.
        if (std::fabs(static_cast<double>(iv) - candidate) > 1e-12) continue;
        uint64_t count = 0;
        for (int64_t v : c->values) count += v == iv;
        if (reported(count)) {
          out.push_back(make_sentinel_finding(name, std::to_string(iv), count, n_rows, "integer"));
        }
      }
    }
  }
}

}  // namespace tarvel_osgrim
