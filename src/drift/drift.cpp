// The drift comparison driver: row counts, column sets, per-column paths, canonical order.
#include "tarvel/drift.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paths.h"
#include "tarvel/json.h"

namespace tarvel_osgrim::drift {
namespace {

// The first column's row count stands for the table; no columns gives 0.
uint64_t row_count(const std::vector<NamedColumn>& columns) {
  return columns.empty() ? 0 : columns.front().second.n_rows();
}

// Name -> column in byte order; of two columns sharing a name the first is kept.
std::map<std::string_view, const Column*> index_by_name(const std::vector<NamedColumn>& columns) {
  // emplace leaves an existing key alone, so a repeated name keeps its first column. Keys view the
  // names inside columns, so the vector must outlive the map.
  std::map<std::string_view, const Column*> index;
  for (const auto& [name, column] : columns) index.emplace(name, &column);
  return index;
}

ValidationFinding small_test_set_finding(uint64_t n_train, uint64_t n_test, uint64_t threshold) {
  return ValidationFinding::create(
      "E9036", Severity::Warning,
      "test set has only " + std::to_string(n_test) + " rows (threshold " +
          std::to_string(threshold) + ") \u2014 drift estimates have low power",
      std::nullopt, std::nullopt,
      {FindingEvidence::count("n_test", n_test), FindingEvidence::count("n_train", n_train)},
      n_test + n_train, {"small samples make distribution comparisons unreliable"},
      {"collect more test data before relying on these drift scores"});
}

// E9037 (in train only) or E9038 (in test only).
ValidationFinding one_sided_column_finding(std::string_view code, const std::string& name,
                                           const char* present, const char* missing,
                                           uint64_t sample_size) {
  return ValidationFinding::create(
      code, Severity::Error,
      "column `" + name + "` is in " + present + " but missing from " + missing, name, std::nullopt,
      {}, sample_size, {}, {"train and test schemas must match for drift comparison"});
}

bool is_numeric(ColumnKind kind) { return kind == ColumnKind::Int || kind == ColumnKind::Float; }

bool is_text_like(ColumnKind kind) {
  return kind == ColumnKind::Str || kind == ColumnKind::Bool || kind == ColumnKind::Categorical;
}

}  // namespace

// Lists shared, train-only and test-only names and adds findings for a small test set and for each
// one-sided column. It then runs the matching drift path for each shared column and sorts all
// findings.
InductionRiskReport compare(const std::vector<NamedColumn>& train,
                            const std::vector<NamedColumn>& test, const DriftConfig& config) {
  InductionRiskReport report;
  report.n_train = row_count(train);
  report.n_test = row_count(test);
  const uint64_t n_rows_both = report.n_train + report.n_test;

  const auto train_index = index_by_name(train);
  const auto test_index = index_by_name(test);
  // Walking the map yields each list in byte order of names.
  for (const auto& [name, column] : train_index) {
    (test_index.contains(name) ? report.shared_columns : report.train_only_columns)
        .emplace_back(name);
  }
  for (const auto& [name, column] : test_index) {
    if (!train_index.contains(name)) report.test_only_columns.emplace_back(name);
  }

  std::vector<ValidationFinding>& out = report.findings;
  // Strictly below the threshold; e.g. with a threshold of 30, a 29-row test set is flagged and a
  // 30-row one is not.
  if (report.n_test < config.small_sample_threshold) {
    out.push_back(
        small_test_set_finding(report.n_train, report.n_test, config.small_sample_threshold));
  }
  for (const std::string& name : report.train_only_columns) {
    // One-sided column findings use both row counts as their sample size.
    out.push_back(one_sided_column_finding("E9037", name, "train", "test", n_rows_both));
  }
  for (const std::string& name : report.test_only_columns) {
    out.push_back(one_sided_column_finding("E9038", name, "test", "train", n_rows_both));
  }

  for (const std::string& name : report.shared_columns) {
    const Column& a = *train_index.at(name);
    // at cannot fail here, since each shared name is in both maps.
    const Column& b = *test_index.at(name);
    // An Int column may be compared with a Float one. Text-like columns need the same kind, and
    // any other pairing, such as Int against Str, adds no finding.
    if (is_numeric(a.kind()) && is_numeric(b.kind())) {
      drift_detail::compare_numeric(name, a, b, config, out);
    } else if (a.kind() == b.kind() && is_text_like(a.kind())) {
      drift_detail::compare_categorical(name, a, b, config, out);
    }
  }

  // The canonical sort makes the final order independent of the push order above.
  sort_canonical(out);
  return report;
}

// Writes only the counts and the shared names, giving n_findings as the number of findings rather
// than the findings themselves.
std::string emit_induction_risk_json(const InductionRiskReport& report) {
  std::string out = "{\"n_train\":" + std::to_string(report.n_train) +
                    ",\"n_test\":" + std::to_string(report.n_test) + ",\"shared_columns\":";
  write_string_array(out, report.shared_columns);
  out += ",\"n_findings\":" + std::to_string(report.findings.size()) + "}";
  return out;
}

}  // namespace tarvel_osgrim::drift
