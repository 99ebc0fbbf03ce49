// The fixed order in which a frame's checks run.
#include <utility>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

void append(std::vector<ValidationFinding>& out, std::vector<ValidationFinding> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

ValidationRun run_validation(const std::vector<NamedColumn>& columns,
                             const ValidationConfig& config,
                             const std::vector<ImpossibleValueRule>& impossible_value_rules,
                             const ExpectedSchema* expected_schema,
                             const std::optional<std::string>& key_column,
                             const NullMaskMap& null_masks) {
  ValidationRun run;
  // Every check that counts, compares or scans texts reads these instead of the cells.
  const TextDictionaries texts(columns);
  SentinelDetection sentinels = detect_string_sentinels(columns, config, &texts);
  run.findings = std::move(sentinels.findings);
  run.effective_masks = merge_null_mask_maps(null_masks, std::move(sentinels.masks));
  run.counts.missing.resize(columns.size());
  run.counts.tally.resize(columns.size());
  const size_t n_rows = columns.empty() ? 0 : columns.front().second.n_rows();
  SortedColumns sorted(columns);
  const CheckContext ctx{columns, config, run.effective_masks, n_rows,
                         &run.counts, &texts, &sorted};
  std::vector<ValidationFinding>& out = run.findings;

  // Row-count guards (duplicate rows on empty frames, label-encoding risk below 30 rows, the
  // categorical and personal-data passes below their min_rows) live in the checks themselves.
  check_missingness(ctx, out);
  check_duplicate_rows(ctx, out);
  if (key_column.has_value()) check_key_column(ctx, *key_column, out);
  check_constant_columns(ctx, out);
  check_impossible_values(ctx, impossible_value_rules, out);
  check_distinct_ratio(ctx, out);
  check_outliers(ctx, out);
  sorted.release_copy();  // later checks read only the top modes taken from each copy
  check_sentinel_candidates(ctx, out);
  append(out, run_categorical_quality(columns, &texts));
  check_label_encoding_risk(ctx, out);
  append(out, run_pii_scan(columns, &texts));
  check_distribution_shape(ctx, out);
  if (expected_schema != nullptr) check_schema(ctx, *expected_schema, out);
  return run;
}

std::vector<ValidationFinding> validate_dataframe(
    const std::vector<NamedColumn>& columns, const ValidationConfig& config,
    const std::vector<ImpossibleValueRule>& impossible_value_rules,
    const ExpectedSchema* expected_schema, const std::optional<std::string>& key_column,
    const NullMaskMap& null_masks) {
  return run_validation(columns, config, impossible_value_rules, expected_schema, key_column,
                        null_masks)
      .findings;
}

}  // namespace tarvel_osgrim
