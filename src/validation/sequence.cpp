// The fixed order in which a frame's checks run.
#include <utility>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel {
namespace {

// Frames below this many rows are too small to tell label codes from real numbers.
constexpr size_t kLabelEncodingMinRows = 30;

void append(std::vector<ValidationFinding>& out, std::vector<ValidationFinding> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<ValidationFinding> validate_dataframe(
    const std::vector<NamedColumn>& columns, const ValidationConfig& config,
    const std::vector<ImpossibleValueRule>& impossible_value_rules,
    const ExpectedSchema* expected_schema, const std::optional<std::string>& key_column,
    const NullMaskMap& null_masks) {
  SentinelDetection sentinels = detect_string_sentinels(columns, config);
  std::vector<ValidationFinding> out = std::move(sentinels.findings);
  const NullMaskMap effective = merge_null_mask_maps(null_masks, std::move(sentinels.masks));
  const size_t n_rows = columns.empty() ? 0 : columns.front().second.n_rows();
  const CheckContext ctx{columns, config, effective, n_rows};

  check_missingness(ctx, out);
  if (!columns.empty() && n_rows > 0) check_duplicate_rows(ctx, out);
  if (key_column.has_value()) check_key_column(ctx, *key_column, out);
  check_constant_columns(ctx, out);
  check_impossible_values(ctx, impossible_value_rules, out);
  check_distinct_ratio(ctx, out);
  check_outliers(ctx, out);
  check_sentinel_candidates(ctx, out);
  // The categorical and personal-data passes skip small frames themselves (their min_rows).
  append(out, run_categorical_quality(columns));
  if (n_rows >= kLabelEncodingMinRows) check_label_encoding_risk(ctx, out);
  append(out, run_pii_scan(columns));
  check_distribution_shape(ctx, out);
  if (expected_schema != nullptr) check_schema(ctx, *expected_schema, out);
  return out;
}

}  // namespace tarvel
