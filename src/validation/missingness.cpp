// Missingness checks: out-of-range mask indices (E9006), missing values (E9001) and
// columns whose missingness cannot be known (E9002).
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

// E9006: the caller's mask was built for a longer column.
ValidationFinding make_e9006(const std::string& column, size_t len, std::span<const size_t> oob) {
  // The sample lists at most the first three out-of-range indices, joined by commas with no spaces
  // (for example "10,12,15"). Since `oob` is the tail of an ascending mask, these are the smallest
  // offending indices.
  std::string sample;
  for (size_t i = 0; i < oob.size() && i < 3; ++i) {
    if (i > 0) sample += ',';
    sample += std::to_string(oob[i]);
  }
  return ValidationFinding::create(
      "E9006", Severity::Warning,
      "null mask for `" + column + "` contains " + std::to_string(oob.size()) +
          " out-of-bounds index(es); these will be ignored",
      column, std::nullopt,
      {FindingEvidence::count("out_of_bounds_indices", oob.size()),
       FindingEvidence::count("column_length", len),
       FindingEvidence::sample("sample_oob", std::move(sample))},
      len,
      {"out-of-bounds indices indicate a caller bug — mask was built against a different column "
       "length"},
      {"verify the mask is built against the same DataFrame snapshot used for validation"});
}

// Thresholds are half-open, so a rate of exactly 0.1 is a Warning and exactly 0.5 is an Error. For
// example, 30 missing out of 100 rows gives a rate of 0.3, which is a Warning.
Severity missing_severity(double rate) {
  if (rate < 0.1) return Severity::Notice;
  if (rate < 0.5) return Severity::Warning;
  return Severity::Error;
}

// The denominator is clamped to 1, so a zero-row frame gives a rate of 0 instead of a division by
// zero.
double missing_rate(uint64_t missing, size_t n_rows) {
  return static_cast<double>(missing) / static_cast<double>(std::max<size_t>(n_rows, 1));
}

// E9001 for Float columns: NaN values, united with the mask when there is one.
ValidationFinding make_e9001_nan(const std::string& column, uint64_t missing, size_t n_rows,
                                 bool has_mask) {
  const double rate = missing_rate(missing, n_rows);
  std::vector<std::string> assumptions = {"NaN values treated as missing"};
  if (has_mask)
    assumptions.push_back("user-supplied null mask combined with NaN positions (union)");
  return ValidationFinding::create(
      "E9001", missing_severity(rate),
      std::to_string(missing) + " of " + std::to_string(n_rows) + " values in `" + column +
          "` are missing",
      column, std::nullopt,
      {FindingEvidence::count("n_missing", missing),
       FindingEvidence::ratio("missingness_rate", rate)},
      n_rows, std::move(assumptions),
      {"inspect a sample of missing rows", "decide imputation strategy or drop policy"});
}

// E9001 for every other kind: only the caller's (or sentinel) mask says what is missing.
ValidationFinding make_e9001_mask(const std::string& column, const Column& col, uint64_t missing,
                                  size_t n_rows) {
  const double rate = missing_rate(missing, n_rows);
  return ValidationFinding::create("E9001", missing_severity(rate),
                                   std::to_string(missing) + " of " + std::to_string(n_rows) +
                                       " values in `" + column + "` are missing (via null mask)",
                                   column, std::nullopt,
                                   {FindingEvidence::count("n_missing", missing),
                                    FindingEvidence::ratio("missingness_rate", rate),
                                    FindingEvidence::sample("type", std::string(col.kind_name()))},
                                   n_rows, {"missingness derived from caller-supplied NullMask"},
                                   {"decide imputation strategy or drop policy"});
}

// E9002: a non-Float column without a mask.
ValidationFinding make_e9002(const std::string& column, const Column& col, size_t n_rows) {
  // The kind name is copied once because it is used both in the message and in the evidence.
  std::string kind(col.kind_name());
  return ValidationFinding::create(
      "E9002", Severity::Info,
      "column `" + column + "` is of type `" + kind +
          "`; no null mask supplied so missingness cannot be inferred",
      column, std::nullopt, {FindingEvidence::sample("type", kind)}, n_rows,
      {"Osgrim treats only Float NaN as missing without a null mask",
       "supply ValidateOptions.null_masks to mark null rows explicitly"},
      {"if missingness matters here, build a NullMask::from_indices(...) for this column"});
}

// Mask indices below len: they form a prefix of the ascending mask.
size_t in_range_count(const NullMask& mask, size_t len) {
  // `lower_bound` needs `mask.indices` sorted ascending. It returns the position of the first
  // index that is at least `len`. For example, indices {1,4,7,9} with len 8 give 3.
  return static_cast<size_t>(std::lower_bound(mask.indices.begin(), mask.indices.end(), len) -
                             mask.indices.begin());
}

}  // namespace

uint64_t count_missing_rows(const Column& column, const NullMask* mask) {
  // `k` counts only the mask entries inside the column, so out-of-range indices never reach the
  // `values[...]` lookup below.
  const size_t k = mask == nullptr ? 0 : in_range_count(*mask, column.n_rows());
  const FloatColumn* floats = column.get_if<FloatColumn>();
  // For a non-Float column the mask alone decides what is missing.
  if (floats == nullptr) return k;
  // NaN values are counted first, then masked rows are added. For example, values {NaN,1,2} with
  // mask {0,2} give 1 NaN, plus 1 for row 2, making 2 (row 0 is not counted twice).
  uint64_t missing = 0;
  for (double v : floats->values) missing += std::isnan(v) ? 1 : 0;
  // Masked rows that are not already NaN: each row once.
  for (size_t i = 0; i < k; ++i) missing += std::isnan(floats->values[mask->indices[i]]) ? 0 : 1;
  return missing;
}

// Each column yields at most one E9001 or E9002, plus a possible E9006. Findings are appended to
// `out` in column order.
void check_missingness(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const auto& [name, column] = ctx.columns[i];
    const size_t len = column.n_rows();
    const bool is_float = column.get_if<FloatColumn>() != nullptr;
    // `effective_masks` holds whatever masks the caller supplies in the context, looked up by
    // column name.
    auto it = ctx.effective_masks.find(name);
    const NullMask* mask = it == ctx.effective_masks.end() ? nullptr : &it->second;
    const size_t k = mask == nullptr ? 0 : in_range_count(*mask, len);
    // For non-Float columns the in-range mask count is used directly, which is the same result
    // `count_missing_rows` would return.
    const uint64_t missing = is_float ? count_missing_rows(column, mask) : k;
    // `missing` is indexed by column position, so it must have a slot for every column.
    if (ctx.counts != nullptr) ctx.counts->missing[i] = missing;

    // Without a mask, a Float column is reported only when it has NaNs. Any other kind always gets
    // E9002, because its missingness is unknowable.
    if (mask == nullptr) {
      if (is_float) {
        if (missing > 0) out.push_back(make_e9001_nan(name, missing, ctx.n_rows, false));
      } else {
        out.push_back(make_e9002(name, column, ctx.n_rows));
      }
      continue;
    }

    // Entries at or past position `k` are exactly the out-of-range indices. The subspan passes
    // them on without copying.
    if (k < mask->indices.size()) {
      out.push_back(make_e9006(name, len, std::span<const size_t>(mask->indices).subspan(k)));
    }
    // A mask with only out-of-range indices can still produce E9006 above while producing no
    // E9001.
    if (missing == 0) continue;
    if (is_float) {
      out.push_back(make_e9001_nan(name, missing, ctx.n_rows, true));
    } else {
      out.push_back(make_e9001_mask(name, column, missing, ctx.n_rows));
    }
  }
}

}  // namespace tarvel_osgrim
