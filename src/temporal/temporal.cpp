// Time-column checks: rows out of order (E9050), rows after a cutoff (E9052), gaps larger than
// a threshold (E9053), and the missing or non-temporal column (E9054).
#include "tarvel/temporal.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace tarvel_osgrim::temporal {

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

ValidationFinding not_temporal_finding(std::string_view name, uint64_t n_rows) {
  const std::string column(name);
  return ValidationFinding::create(
      "E9054", Severity::Error,
      "time column `" + column + "` not found or not a temporal type (Int / Float / DateTime)",
      column, std::nullopt, {}, n_rows, {},
      {"verify the column name and that it's a temporal type"});
}

// Counts adjacent pairs where a timestamp is strictly less than the one before; equal timestamps
// are not counted. first is the later row of the first such pair, so first - 1 is a valid index.
// Example: [1, 3, 2, 5, 4] gives 2 pairs and first 2, sampled as row 2 (3 -> 2).
void check_order(const std::string& name, std::span<const int64_t> t, uint64_t n_rows,
                 std::vector<ValidationFinding>& out) {
  uint64_t count = 0;
  size_t first = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] < t[i - 1]) {
      if (count == 0) first = i;
      ++count;
    }
  }
  if (count == 0) return;
  out.push_back(ValidationFinding::create(
      "E9050", Severity::Warning,
      "time column `" + name + "` is not sorted: " + std::to_string(count) +
          " non-decreasing pair(s) found",
      name, std::nullopt,
      {FindingEvidence::count("n_unsorted_pairs", count),
       FindingEvidence::sample("first_violation", "row " + std::to_string(first) + " (" +
                                                      std::to_string(t[first - 1]) + " -> " +
                                                      std::to_string(t[first]) + ")")},
      n_rows,
      {"time-series checks assume non-decreasing order",
       "if this is intentional (e.g. multi-source merge), declare a key and sort"},
      {"df.sort_by(time_col) before validation"}));
}

// Counts rows strictly after cutoff, so a row equal to it passes. Only the first three are
// sampled, in the form row4=120,row7=130.
void check_leakage(const std::string& name, std::span<const int64_t> t, int64_t cutoff,
                   uint64_t n_rows, std::vector<ValidationFinding>& out) {
  uint64_t count = 0;
  std::string sample;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] <= cutoff) continue;
    if (count < 3) {
      if (count > 0) sample.push_back(',');
      sample += "row" + std::to_string(i) + "=" + std::to_string(t[i]);
    }
    ++count;
  }
  if (count == 0) return;
  out.push_back(ValidationFinding::create(
      "E9052", Severity::Error,
      std::to_string(count) + " rows have timestamp > cutoff " + std::to_string(cutoff) + " in `" +
          name + "` (future-leakage candidate)",
      name, std::nullopt,
      {FindingEvidence::count("n_after_cutoff", count),
       FindingEvidence::metric("cutoff_timestamp", static_cast<double>(cutoff)),
       FindingEvidence::sample("sample_violations", std::move(sample))},
      n_rows,
      {"future-leakage typically means features were computed at score time, not event time"},
      {"verify feature pipeline computes features as-of the event timestamp",
       "filter rows with timestamp > cutoff before training"}));
}

// Gaps go through saturating_sub, so timestamps at opposite ends of int64 give kMax instead of
// overflowing. Example: threshold 10 and [0, 5, 20, 50] give gaps 5, 15 and 30; two are counted,
// and the largest is 30 at row 3.
void check_gaps(const std::string& name, std::span<const int64_t> t, int64_t threshold,
                uint64_t n_rows, std::vector<ValidationFinding>& out) {
  uint64_t count = 0;
  // The largest gap is taken among the counted gaps only, so that a negative threshold never
  // reports a gap at a row that has none; ties keep the earlier row.
  int64_t largest = 0;
  size_t largest_row = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const int64_t gap = saturating_sub(t[i], t[i - 1]);
    if (gap <= threshold) continue;
    if (count == 0 || gap > largest) {
      largest = gap;
      largest_row = i;
    }
    ++count;
  }
  if (count == 0) return;
  out.push_back(ValidationFinding::create(
      "E9053", Severity::Notice,
      std::to_string(count) + " gap(s) larger than " + std::to_string(threshold) + " units in `" +
          name + "`; largest = " + std::to_string(largest) + " at row " +
          std::to_string(largest_row),
      name, std::nullopt,
      {FindingEvidence::count("n_gaps", count),
       FindingEvidence::metric("max_gap", static_cast<double>(largest)),
       FindingEvidence::metric("gap_threshold", static_cast<double>(threshold))},
      n_rows, {"gaps may indicate ingestion outages or intentional batch boundaries"},
      {"verify whether the gap corresponds to a known event",
       "if expected, raise gap_threshold accordingly"}));
}

// The column's timestamps: Int and DateTime as they are, Float through saturating_timestamp
// (into `storage`); absent for every other kind.
std::optional<std::span<const int64_t>> timestamps(const Column& column,
                                                   std::vector<int64_t>& storage) {
  // Int and DateTime spans point into the column itself. Only Float fills storage, which the
  // caller must keep alive as long as the span is read.
  if (const auto* c = column.get_if<IntColumn>()) return std::span<const int64_t>(c->values);
  if (const auto* c = column.get_if<DateTimeColumn>()) return std::span<const int64_t>(c->values);
  if (const auto* c = column.get_if<FloatColumn>()) {
    storage.reserve(c->values.size());
    for (double v : c->values) storage.push_back(saturating_timestamp(v));
    return std::span<const int64_t>(storage);
  }
  return std::nullopt;
}

}  // namespace

int64_t saturating_timestamp(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; every double at or above it is out of range.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (v >= kTwo63) return kMax;
  if (v <= -kTwo63) return kMin;
  return static_cast<int64_t>(v);  // truncates toward zero; in range here
}

// Example: saturating_sub(kMax, -1) overflows upward and returns kMax, while saturating_sub(kMin,
// 1) returns kMin.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  // Overflow past the top needs a subtrahend below zero, past the bottom one above zero.
  return b < 0 ? kMax : kMin;
}

std::vector<ValidationFinding> detect_temporal_issues(const DataFrame& frame,
                                                      std::string_view time_col,
                                                      const TemporalConfig& config) {
  std::vector<ValidationFinding> out;
  const uint64_t n_rows = frame.n_rows();
  const Column* column = nullptr;
  // The first column with the name is used, and any later column of the same name is ignored.
  for (const auto& [name, c] : frame.columns()) {
    if (name == time_col) {
      column = &c;
      break;
    }
  }
  // storage is declared before the span so the converted Float timestamps outlive every check that
  // reads them.
  std::vector<int64_t> storage;
  const std::optional<std::span<const int64_t>> t =
      column == nullptr ? std::nullopt : timestamps(*column, storage);
  // A missing or non-temporal column yields the single E9054 finding, and no other check runs.
  if (!t) {
    out.push_back(not_temporal_finding(time_col, n_rows));
    return out;
  }

  const std::string name(time_col);
  check_order(name, *t, n_rows, out);
  // The cutoff and gap checks run only when their config value is set. Findings come out in the
  // order: sort order, then cutoff, then gaps.
  if (config.max_timestamp) check_leakage(name, *t, *config.max_timestamp, n_rows, out);
  if (config.gap_threshold) check_gaps(name, *t, *config.gap_threshold, n_rows, out);
  return out;
}

}  // namespace tarvel_osgrim::temporal
