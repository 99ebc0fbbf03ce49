// The validation driver: findings, column beliefs, input summary and the report.
#include "tarvel/api.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel_osgrim::api {
namespace {

// Missing rows and tally come from the run when one of its checks counted them already.
ColumnBeliefReport build_belief(const std::string& name, const Column& column,
                                std::vector<ValidationFinding> findings, uint64_t missing,
                                const ValueTally& tally, double near_constant_threshold) {
  ColumnBeliefReport belief;
  belief.column = name;
  sort_canonical(findings);
  belief.findings = std::move(findings);
  const size_t n = column.n_rows();
  // An empty column gets missing fraction 0 and is never near-constant. is_constant holds for zero
  // distinct values as well as one.
  belief.missing_fraction = n == 0 ? 0.0 : static_cast<double>(missing) / static_cast<double>(n);
  belief.n_distinct_values = tally.distinct;
  belief.is_near_constant =
      n != 0 && static_cast<double>(tally.top) / static_cast<double>(n) >= near_constant_threshold;
  belief.is_constant = belief.n_distinct_values < 2;
  return belief;
}

std::vector<std::string> report_assumptions() {
  return {"NaN treated as missing for Float columns; other types report a limitation",
          "missingness, drift, and belief use deterministic Kahan summation",
          "duplicate detection is byte-canonical"};
}

}  // namespace

// Runs every check once, then derives each column's belief from that run's findings and counts.
// Rows are read again only for counts the run did not keep.
OsgrimReport validate(const DataFrame& df, const ValidateOptions& options) {
  const std::vector<NamedColumn>& columns = df.columns();
  const ValidationConfig& config = options.config;

  ValidationRun run = run_validation(columns, config, options.impossible_value_rules,
                                     options.expected_schema ? &*options.expected_schema : nullptr,
                                     options.key_column, options.null_masks);
  std::vector<ValidationFinding>& findings = run.findings;

  // Positions of each column's findings, gathered once instead of scanning per column.
  std::map<std::string_view, std::vector<size_t>> by_column;
  // The keys view the findings' own column strings, so findings must not change or move until the
  // per-column loop ends. Findings without a column get no entry.
  for (size_t i = 0; i < findings.size(); ++i) {
    if (findings[i].column.has_value()) by_column[*findings[i].column].push_back(i);
  }

  std::map<std::string, ColumnBeliefReport> beliefs;
  OsgrimInputSummary summary;
  summary.dataset_label = options.dataset_label;
  summary.n_rows = df.n_rows();
  summary.n_cols = columns.size();
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto& [name, column] = columns[c];
    std::vector<ValidationFinding> own;
    if (auto it = by_column.find(name); it != by_column.end()) {
      own.reserve(it->second.size());
      // Findings are copied, not moved, because the full list still goes into the report.
      for (size_t i : it->second) own.push_back(findings[i]);
    }
    uint64_t missing;
    // A missing count the run already kept is reused. Otherwise missing rows are counted again,
    // with the run's effective null mask for the column if there is one.
    if (const auto& kept = run.counts.missing[c]) {
      missing = *kept;
    } else {
      auto mask_it = run.effective_masks.find(name);
      missing = count_missing_rows(
          column, mask_it == run.effective_masks.end() ? nullptr : &mask_it->second);
    }
    // Likewise, the tally is reused when a check read every row; otherwise it is computed in full.
    const ValueTally tally = run.counts.tally[c] ? *run.counts.tally[c] : value_tally(column);
    // A later column of the same name replaces the earlier belief and kind.
    beliefs.insert_or_assign(name, build_belief(name, column, std::move(own), missing, tally,
                                                config.near_constant_threshold));
    summary.column_types.insert_or_assign(name, std::string(column.kind_name()));
  }

  OsgrimReport report = OsgrimReport::create(std::move(summary), std::move(findings),
                                             std::move(beliefs), report_assumptions());

  if (config.enable_per_value_lineage) {
    // Set after the run id is fixed so the lineage never enters it.
    report.value_lineage = build_per_value_lineage(columns);
  }
  return report;
}

}  // namespace tarvel_osgrim::api
