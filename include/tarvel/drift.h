// Train/test drift comparison: the induction-risk report of two frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/report.h"
#include "tarvel/text_folds.h"

namespace tarvel_osgrim::drift {

// Thresholds of the comparison. psi_warn, psi_error and n_bins are carried but read by nothing.
struct DriftConfig {
  double mean_shift_warn = 0.1;
  double mean_shift_error = 0.3;
  double std_shift_warn = 0.25;
  double psi_warn = 0.1;
  double psi_error = 0.25;
  double ks_d_warn = 0.1;
  double ks_d_error = 0.2;
  double category_tvd_warn = 0.1;
  double category_tvd_error = 0.25;
  double missingness_shift_warn = 0.05;
  uint64_t small_sample_threshold = 30;
  uint64_t n_bins = 10;
  double cardinality_explosion_ratio = 2.0;
  double entropy_shift_warn = 0.2;
  uint64_t entropy_min_distinct = 3;
  double mean_shift_near_zero_threshold = 1e-9;
};

struct InductionRiskReport {
  std::vector<ValidationFinding> findings;  // canonical order
  std::vector<std::string> shared_columns;  // each list ascending by bytes
  std::vector<std::string> train_only_columns;
  std::vector<std::string> test_only_columns;
  uint64_t n_train = 0;
  uint64_t n_test = 0;
};

// Summary of one numeric column; the optional fields are all present when n_valid >= 1.
struct NumericSummary {
  std::optional<double> min;
  std::optional<double> max;
  std::optional<double> mean;      // compensated sum / n_valid
  std::optional<double> variance;  // population variance around mean
  std::optional<double> std;
  size_t len = 0;
  size_t n_valid = 0;  // values that are not NaN (infinities count)
  size_t n_missing = 0;
};

// Summary of an Int or Float column (Int values as doubles); nullopt for other kinds.
std::optional<NumericSummary> numeric_summary(const Column& column);

// Shannon entropy in nats of a count map; 0 for an empty map or a zero total.
double category_entropy_shift_finding(const CategoryCounts& counts);

// Compares a training frame's columns with a test frame's; every sign of drift is a finding,
// nothing is an error.
InductionRiskReport compare(const std::vector<NamedColumn>& train,
                            const std::vector<NamedColumn>& test, const DriftConfig& config);

// The report's compact JSON: n_train, n_test, shared_columns and n_findings, in that order.
std::string emit_induction_risk_json(const InductionRiskReport& report);

}  // namespace tarvel_osgrim::drift
