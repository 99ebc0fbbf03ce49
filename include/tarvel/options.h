// What one validation run is told besides the frame.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "tarvel/null_mask.h"

namespace tarvel_osgrim {

// Tuning knobs of one validation run; these defaults hold wherever a caller sets nothing.
struct ValidationConfig {
  std::vector<std::string> additional_sentinels;
  double near_constant_threshold = 0.99;
  double high_cardinality_ratio = 0.5;
  size_t max_examples = 5;
  bool auto_detect_sentinels = true;
  bool enable_per_value_lineage = false;
};

// One rule on a column's values: v holds exactly one of the six forms, each naming the column it
// constrains.
struct ImpossibleValueRule {
  struct InRange {
    double min;
    double max;
    std::string column;
  };
  struct AllowedFloats {
    std::string column;
    std::vector<double> values;
  };
  struct AllowedInts {
    std::string column;
    std::vector<int64_t> values;
  };
  // The set keeps the allowed strings unique and ordered by bytes, whatever order or repeats the
  // caller inserts.
  struct AllowedStrings {
    std::set<std::string> values;
    std::string column;
  };
  struct NonNegative {
    std::string column;
  };
  struct Positive {
    std::string column;
  };
  std::variant<InRange, AllowedFloats, AllowedInts, AllowedStrings, NonNegative, Positive> v;
};

// Each column name maps to one expected kind name, as text.
struct ExpectedSchema {
  std::map<std::string, std::string> columns;  // column name -> expected kind name
  bool strict_extra = false;
};

struct ValidateOptions {
  std::string dataset_label;
  ValidationConfig config;
  std::vector<ImpossibleValueRule> impossible_value_rules;
  std::optional<std::string> key_column;
  std::optional<ExpectedSchema> expected_schema;
  NullMaskMap null_masks;

  // Explicit, so a bare string never converts to options unnoticed; with no argument the label is
  // "dataset".
  explicit ValidateOptions(std::string label = "dataset") : dataset_label(std::move(label)) {}
};

}  // namespace tarvel_osgrim
