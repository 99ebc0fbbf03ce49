// Hints about how numeric columns will be read by a model: small-integer columns that look
// like label-encoded categories (E9023) and strongly skewed or heavy-tailed columns (E9024).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

// Frames with fewer rows than this skip the label-encoding check before any column is read.
constexpr size_t kLabelMinRows = 30;
constexpr size_t kLabelMinDistinct = 2;
// With kSpanTightness this bounds a candidate: at most 30 distinct values over at most 1.5 times
// as many integers, so 20 codes may span up to 30 values.
constexpr size_t kMaxDistinctForRisk = 30;
constexpr double kSpanTightness = 1.5;
constexpr size_t kShapeMinValues = 20;
// Exceeding either limit in absolute value is enough for E9024; neither needs the other.
constexpr double kSkewLimit = 2.0;
constexpr double kKurtosisLimit = 7.0;

// The distinct values in ascending order when they are few and packed densely enough to be
// label codes: at most kMaxDistinctForRisk values with (max - min + 1) / count within
// kSpanTightness, which confines them to a span of at most kMaxDenseSpan; nullopt otherwise,
// and for fewer than kLabelMinDistinct values.
constexpr uint64_t kMaxDenseSpan = 45;  // kMaxDistinctForRisk * kSpanTightness
// Breaks the build if a factor changes without kMaxDenseSpan, which the early span test in
// dense_code_set relies on.
static_assert(kMaxDenseSpan == static_cast<uint64_t>(kMaxDistinctForRisk * kSpanTightness));

// The caller must pass a non-empty list, since the min and max are dereferenced. Rejecting wide
// spans first keeps each offset from the minimum at most 44, so every distinct value gets one bit
// of a 64-bit mask.
std::optional<std::vector<int64_t>> dense_code_set(const std::vector<int64_t>& values) {
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  // Unsigned, so the difference of any two values is exact.
  if (static_cast<uint64_t>(*hi) - static_cast<uint64_t>(*lo) >= kMaxDenseSpan) {
    return std::nullopt;
  }
  // Duplicates set the same bit, so the mask records each distinct value once, and reading the
  // bits upward later yields the values ascending without a sort.
  uint64_t present = 0;  // bit k: the value min + k occurs
  for (int64_t v : values)
    present |= uint64_t{1} << (static_cast<uint64_t>(v) - static_cast<uint64_t>(*lo));
  const size_t d = static_cast<size_t>(std::popcount(present));
  const uint64_t span = static_cast<uint64_t>(*hi) - static_cast<uint64_t>(*lo) + 1;
  // Worked case: values {3,5,4,3,7} give lo 3, span 5 and bits 0,1,2,4, so d is 4 and 5/4 = 1.25
  // passes; {1,10} gives d 2 and span 10, a ratio of 5, and is rejected.
  if (d < kLabelMinDistinct || d > kMaxDistinctForRisk ||
      static_cast<double>(span) / static_cast<double>(d) > kSpanTightness) {
    return std::nullopt;
  }
  std::vector<int64_t> out;
  for (uint64_t k = 0; k < span; ++k) {
    if ((present >> k) & 1) out.push_back(static_cast<int64_t>(static_cast<uint64_t>(*lo) + k));
  }
  return out;
}

// Builds the E9023 notice; distinct must be non-empty and ascending since its ends are reported as
// the range, and the values are joined with bare commas, e.g. "3,4,5,7".
ValidationFinding label_encoding_finding(const std::string& column,
                                         const std::vector<int64_t>& distinct, double density,
                                         size_t n_rows) {
  const int64_t lo = distinct.front(), hi = distinct.back();
  std::string listed;
  for (size_t i = 0; i < distinct.size(); ++i) {
    if (i) listed.push_back(',');
    listed += std::to_string(distinct[i]);
  }
  return ValidationFinding::create(
      "E9023", Severity::Notice,
      "column `" + column + "` has " + std::to_string(distinct.size()) +
          " distinct Int values densely packed in [" + std::to_string(lo) + ", " +
          std::to_string(hi) + "] — looks like a label-encoded nominal, not an ordinal numeric",
      column, std::nullopt,
      {FindingEvidence::count("n_distinct", distinct.size()),
       FindingEvidence::range("value_range", static_cast<double>(lo), static_cast<double>(hi)),
       FindingEvidence::metric("range_density", density),
       FindingEvidence::sample("distinct_values", std::move(listed))},
      n_rows,
      {"label-encoding risk is heuristic; the column may be a true ordinal (age, rating) — Osgrim "
       "surfaces a hint, not a verdict",
       "tunable via LabelEncodingRiskConfig::max_distinct_for_risk and span_tightness"},
      {"if the values are categorical (e.g. discharge_disposition_id codes), one-hot encode or "
       "use embeddings",
       "if the values are ordinal, document the ordering and keep the Int representation"});
}

// Joins each mode as its text in the form append_quote_debug writes, a colon and its count,
// separated by ", "; an empty list gives an empty string.
std::string top_modes_text(const std::vector<ModeCount>& modes) {
  std::string out;
  for (size_t i = 0; i < modes.size(); ++i) {
    if (i) out += ", ";
    append_quote_debug(out, modes[i].text);
    out.push_back(':');
    out += std::to_string(modes[i].count);
  }
  return out;
}

struct Moments {
  size_t n = 0;
  double skew = 0, kurt = 0;
};

// Sample skewness and excess kurtosis of the non-NaN values; nullopt when the column is too
// short, constant, or its moments are not finite.
template <class T>
std::optional<Moments> moments(const std::vector<T>& values) {
  // Two passes: compensated sums first give the count and mean, then the squared, cubed and
  // fourth-power deviations from that mean; each moment divides by n, not n - 1.
  Moments m;
  KahanSum sum;
  for (const T x : values) {
    const double v = static_cast<double>(x);
    if (std::isnan(v)) continue;
    ++m.n;
    sum.add(v);
  }
  if (m.n < kShapeMinValues) return std::nullopt;
  const double n = static_cast<double>(m.n);
  const double mean = sum.sum() / n;
  KahanSum s2, s3, s4;
  for (const T x : values) {
    const double v = static_cast<double>(x);
    if (std::isnan(v)) continue;
    const double d = v - mean;
    s2.add(d * d);
    s3.add(d * d * d);
    s4.add(d * d * d * d);
  }
  const double var = s2.sum() / n;
  const double m3 = s3.sum() / n, m4 = s4.sum() / n;
  // !(var > 0) rejects a zero variance, as in a constant column, and a NaN one; an infinity in the
  // data makes the sums non-finite and ends here too.
  if (!std::isfinite(var) || !(var > 0) || !std::isfinite(m3) || !std::isfinite(m4)) {
    return std::nullopt;
  }
  // Worked case: nineteen 0s and one 20 give mean 1, var 19, m3 342 and m4 6517, so skew = 342 /
  // 19^1.5, about 4.13, and excess kurtosis 6517/361 - 3, about 15.05.
  m.skew = m3 / std::pow(var, 1.5);
  m.kurt = m4 / (var * var) - 3.0;
  if (!std::isfinite(m.skew) || !std::isfinite(m.kurt)) return std::nullopt;
  return m;
}

ValidationFinding shape_finding(const std::string& column, const Moments& m, std::string top_modes,
                                size_t n_rows) {
  // The caller only builds a finding when a limit is exceeded, so the last label means kurtosis
  // alone; the example above gets the combined label.
  const bool skewed = std::fabs(m.skew) > kSkewLimit;
  const bool heavy = std::fabs(m.kurt) > kKurtosisLimit;
  const std::string_view label = skewed && heavy ? "skewness and kurtosis both outside normal range"
                                 : skewed        ? "skewness outside normal range"
                                                 : "kurtosis outside normal range";
  return ValidationFinding::create(
      "E9024", Severity::Notice,
      "column `" + column + "` distribution shape: " + std::string(label) + " (skew = " +
          format_fixed(m.skew, 3) + ", excess_kurt = " + format_fixed(m.kurt, 3) + ")",
      column, std::nullopt,
      {FindingEvidence::metric("skewness", m.skew),
       FindingEvidence::metric("excess_kurtosis", m.kurt), FindingEvidence::count("n_valid", m.n),
       FindingEvidence::sample("top_modes", std::move(top_modes))},
      n_rows,
      {"skewness > 0 indicates right tail; < 0 indicates left tail",
       "positive excess kurtosis means heavier tails than Gaussian",
       "thresholds are heuristic (default |skew|>2, |excess_kurt|>7); tune via ShapeConfig"},
      {"consider log / Box-Cox transformation if downstream assumes normality",
       "review the top modes — concentration around a few values is often a real signal "
       "(sentinels, defaults)"});
}

}  // namespace

// Only Int columns are examined; Float columns never give E9023.
void check_label_encoding_risk(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  if (ctx.n_rows < kLabelMinRows) return;
  for (const auto& [name, column] : ctx.columns) {
    const auto* c = column.get_if<IntColumn>();
    if (c == nullptr || c->values.empty()) continue;
    const auto codes = dense_code_set(c->values);
    if (!codes) continue;
    // The same ratio dense_code_set tested: codes {3,4,5,7} give 5/4 = 1.25, reported as
    // range_density.
    const double density = static_cast<double>(codes->back() - codes->front() + 1) /
                           static_cast<double>(codes->size());
    out.push_back(label_encoding_finding(name, *codes, density, ctx.n_rows));
  }
}

// Uses the context's shared SortedColumns when present, reusing runs cached by earlier checks;
// otherwise a local one sorts columns on demand.
void check_distribution_shape(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  SortedColumns own(ctx.columns);
  SortedColumns& sorted = ctx.sorted != nullptr ? *ctx.sorted : own;
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const auto& [name, column] = ctx.columns[i];
    std::optional<Moments> m;
    // m stays empty unless moments runs on this column's values, in which case the column is
    // skipped.
    with_numeric_values(column, [&](const auto& values) { m = moments(values); });
    if (!m || (std::fabs(m->skew) <= kSkewLimit && std::fabs(m->kurt) <= kKurtosisLimit)) {
      continue;
    }
    // Top modes come from the runs cached for this column index, which may sort the column if none
    // were cached yet.
    out.push_back(shape_finding(name, *m, top_modes_text(sorted.runs(i)->top), ctx.n_rows));
  }
}

}  // namespace tarvel_osgrim
