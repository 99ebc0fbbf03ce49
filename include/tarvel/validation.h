// Single-frame validation: the fixed check sequence and the checks it runs.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/null_mask.h"
#include "tarvel/options.h"
#include "tarvel/report.h"
#include "tarvel/text_dictionary.h"
#include "tarvel/sorted_numeric.h"

namespace tarvel_osgrim {

// ---- Counting (every row counts; missing markers are values like any other) ----

// Number of distinct keys of a column (dictionary size for CategoricalAdaptive).
size_t distinct_count(const Column& column);
struct ValueTally {
  size_t distinct;  // as distinct_count
  uint64_t top;     // as top_value_freq
};
// Both counts in one pass over the column.
ValueTally value_tally(const Column& column);
// Both counts in one pass when fewer than cap keys are distinct (SIZE_MAX: always), reading
// rows only until the cap-th distinct key; nullopt otherwise.
std::optional<ValueTally> value_tally_below(const Column& column, size_t cap);
// As value_tally_below, but also the full tally when a column was counted in full on the way
// (narrow integer ranges, booleans, categorical codes) though cap or more keys are distinct;
// nullopt only when counting stopped at the cap.
std::optional<ValueTally> value_tally_within(const Column& column, size_t cap);
// Largest number of rows sharing one key; 0 for a column without rows.
uint64_t top_value_freq(const Column& column);
// Largest number of equal values.
uint64_t count_top(std::span<const int64_t> values);
// Lowest value and span of integer values when a table over their range pays off: fewer than
// 2^32 values, and a span below four per value plus 1024.
struct DenseRange {
  uint64_t lo;
  uint64_t span;
};
std::optional<DenseRange> dense_integer_range(std::span<const int64_t> values);

// ---- Null masks and string sentinels ----

// True for the ten built-in texts that stand for a missing value ("?", "NA", "N/A", "NULL",
// "null", "nan", "NaN", "None", "-" and the empty text); exact and case-sensitive.
bool is_builtin_sentinel(std::string_view text);

// Rows of a column that count as missing: effective-mask indices below its length and, for a
// Float column, NaN rows (a row in both counts once). A null mask means no effective mask.
uint64_t count_missing_rows(const Column& column, const NullMask* mask);

struct SentinelDetection {
  NullMaskMap masks;
  std::vector<ValidationFinding> findings;  // E9008, frame order
};
// Masks and E9008 findings for the Str cells that hold a built-in or additional sentinel;
// reads the given dictionaries of the columns (by position) instead of building its own.
SentinelDetection detect_string_sentinels(const std::vector<NamedColumn>& columns,
                                          const ValidationConfig& config,
                                          const TextDictionaries* texts = nullptr);
// Caller masks united with sentinel masks, column by column.
NullMaskMap merge_null_mask_maps(const NullMaskMap& caller, NullMaskMap sentinel);

// ---- Cell encoding and sentinel findings shared by the checks ----

// Key of a Float cell for counting and row equality: every NaN is one key, otherwise the raw
// bits, so 0.0 and -0.0 differ.
inline uint64_t float_key(double v) {
  return std::isnan(v) ? ~uint64_t{0} : std::bit_cast<uint64_t>(v);
}

// Appends the canonical bytes of one cell (row must be below the column's length): equal
// values give equal bytes, kinds never collide, every NaN encodes alike.
void cell_bytes(const Column& column, size_t row, std::string& out);

// Calls fn with the values of an Int or Float column (its vector of int64_t or of double),
// which the numeric checks read as doubles; false, without a call, for other kinds.
template <class Fn>
bool with_numeric_values(const Column& column, Fn fn) {
  if (const auto* c = column.get_if<FloatColumn>()) {
    fn(c->values);
    return true;
  }
  if (const auto* c = column.get_if<IntColumn>()) {
    fn(c->values);
    return true;
  }
  return false;
}

// E9007 for a value that occurs `count` times in `n_rows` rows; kind is "string", "numeric"
// or "integer".
ValidationFinding make_sentinel_finding(const std::string& column, const std::string& value_text,
                                        uint64_t count, size_t n_rows, std::string_view kind);

// ---- The check sequence ----

// Counts the checks of a run made of each column, by column position, so that later readers
// of the same columns need not count again.
struct ColumnCounts {
  std::vector<std::optional<uint64_t>> missing;  // count_missing_rows under the effective mask
  std::vector<std::optional<ValueTally>> tally;  // value_tally, when a check counted in full
};

// The findings of one run of the sequence and what it worked from.
struct ValidationRun {
  std::vector<ValidationFinding> findings;
  NullMaskMap effective_masks;  // caller masks united with the detected sentinel masks
  ColumnCounts counts;
};

// Runs every single-frame check in its fixed order; never fails.
ValidationRun run_validation(const std::vector<NamedColumn>& columns,
                             const ValidationConfig& config,
                             const std::vector<ImpossibleValueRule>& impossible_value_rules,
                             const ExpectedSchema* expected_schema,
                             const std::optional<std::string>& key_column,
                             const NullMaskMap& null_masks);
// The findings of run_validation alone.
std::vector<ValidationFinding> validate_dataframe(
    const std::vector<NamedColumn>& columns, const ValidationConfig& config,
    const std::vector<ImpossibleValueRule>& impossible_value_rules,
    const ExpectedSchema* expected_schema, const std::optional<std::string>& key_column,
    const NullMaskMap& null_masks);

// What the checks of one run share.
struct CheckContext {
  const std::vector<NamedColumn>& columns;
  const ValidationConfig& config;
  const NullMaskMap& effective_masks;
  size_t n_rows;
  ColumnCounts* counts = nullptr;  // when set, sized to the columns and filled by the checks
  const TextDictionaries* texts = nullptr;  // when set, the dictionaries of the Str columns
  // When set, the run's sorted numeric copies.
  SortedColumns* sorted = nullptr;
};

// Each check appends its findings, in the order it produces them.
void check_missingness(const CheckContext& ctx,
                       std::vector<ValidationFinding>& out);  // E9006 E9001 E9002
void check_duplicate_rows(const CheckContext& ctx, std::vector<ValidationFinding>& out);  // E9003
void check_key_column(const CheckContext& ctx, const std::string& key_column,
                      std::vector<ValidationFinding>& out);  // E9005 E9004
void check_constant_columns(const CheckContext& ctx,
                            std::vector<ValidationFinding>& out);  // E9010 E9011
void check_impossible_values(const CheckContext& ctx, const std::vector<ImpossibleValueRule>& rules,
                             std::vector<ValidationFinding>& out);  // E9012 E9013 E9014
void check_distinct_ratio(const CheckContext& ctx, std::vector<ValidationFinding>& out);  // E9015
void check_outliers(const CheckContext& ctx, std::vector<ValidationFinding>& out);  // E9040 E9041
void check_sentinel_candidates(const CheckContext& ctx,
                               std::vector<ValidationFinding>& out);  // E9007
void check_label_encoding_risk(const CheckContext& ctx,
                               std::vector<ValidationFinding>& out);  // E9023
void check_distribution_shape(const CheckContext& ctx,
                              std::vector<ValidationFinding>& out);  // E9024
void check_schema(const CheckContext& ctx, const ExpectedSchema& schema,
                  std::vector<ValidationFinding>& out);  // E9020 E9021 E9022

// The categorical-quality passes with the fixed settings validation uses, reading the given
// dictionaries of the Str columns when set.
std::vector<ValidationFinding> run_categorical_quality(const std::vector<NamedColumn>& columns,
                                                       const TextDictionaries* texts = nullptr);
// The personal-data scan with the fixed settings validation uses, reading the given
// dictionaries of the Str columns when set.
std::vector<ValidationFinding> run_pii_scan(const std::vector<NamedColumn>& columns,
                                            const TextDictionaries* texts = nullptr);

}  // namespace tarvel_osgrim

// The names of the validation module under its own namespace.
namespace tarvel_osgrim::validation {
using tarvel_osgrim::validate_dataframe;
using tarvel_osgrim::run_validation;
}  // namespace tarvel_osgrim::validation
