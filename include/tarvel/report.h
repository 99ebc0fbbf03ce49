// Findings, evidence and the report record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/value_lineage.h"

namespace tarvel_osgrim {

enum class Severity : uint8_t { Info = 0, Notice = 1, Warning = 2, Error = 3 };

// "info", "notice", "warning" or "error".
std::string_view severity_name(Severity s);
// Inverse of severity_name; nullopt for any other text.
std::optional<Severity> severity_from_name(std::string_view name);

struct FindingEvidence {
  struct Count {
    std::string label;
    uint64_t value;
  };
  struct Ratio {
    std::string label;
    double value;
  };
  struct Range {
    std::string label;
    double min;
    double max;
  };
  struct Metric {
    std::string label;
    double value;
  };
  struct Sample {
    std::string label;
    std::string value;
  };
  std::variant<Count, Ratio, Range, Metric, Sample> v;

  static FindingEvidence count(std::string label, uint64_t value) {
    return {Count{std::move(label), value}};
  }
  static FindingEvidence ratio(std::string label, double value) {
    return {Ratio{std::move(label), value}};
  }
  static FindingEvidence range(std::string label, double min, double max) {
    return {Range{std::move(label), min, max}};
  }
  static FindingEvidence metric(std::string label, double value) {
    return {Metric{std::move(label), value}};
  }
  static FindingEvidence sample(std::string label, std::string value) {
    return {Sample{std::move(label), std::move(value)}};
  }

  const std::string& label() const;
  // "count", "ratio", "range", "metric" or "sample".
  std::string_view kind_name() const;
};

using RowRange = std::pair<uint64_t, uint64_t>;

struct ValidationFinding {
  FingerprintId id = 0;
  // A static text (every code the system emits), or text kept alive by `code_owner`.
  std::string_view code;
  Severity severity = Severity::Info;
  std::string message;
  std::optional<std::string> column;
  std::optional<RowRange> row_range;
  uint64_t sample_size = 0;
  std::vector<FindingEvidence> evidence;
  std::vector<std::string> assumptions;
  std::vector<std::string> suggested_next_checks;
  // Owns `code` when it is not static (a foreign code read back from JSON); shared, so the text
  // stays put while copies of the finding live, and freed with the last of them.
  std::shared_ptr<const std::string> code_owner;

  // The finding constructor (`ValidationFinding::new`): owns its arguments and derives the id.
  static ValidationFinding create(std::string_view code, Severity severity, std::string message,
                                  std::optional<std::string> column,
                                  std::optional<RowRange> row_range,
                                  std::vector<FindingEvidence> evidence, uint64_t sample_size,
                                  std::vector<std::string> assumptions,
                                  std::vector<std::string> suggested_next_checks);
};

// Content id of a finding from its code, severity, message, column, row range and evidence.
FingerprintId finding_id(const ValidationFinding& f);

struct OsgrimInputSummary {
  std::string dataset_label;
  uint64_t n_rows = 0;
  uint64_t n_cols = 0;
  std::map<std::string, std::string> column_types;
};

struct ColumnBeliefReport {
  std::string column;
  std::vector<ValidationFinding> findings;
  double missing_fraction = 0.0;
  size_t n_distinct_values = 0;
  bool is_constant = false;
  bool is_near_constant = false;
};

struct SeverityCounts {
  uint64_t info = 0;
  uint64_t notice = 0;
  uint64_t warning = 0;
  uint64_t error = 0;
};

// True when a sorts before b: severity, code, column (absent first), id.
bool canonical_less(const ValidationFinding& a, const ValidationFinding& b);
// Stable sort into canonical order.
void sort_canonical(std::vector<ValidationFinding>& findings);

struct OsgrimReport {
  uint32_t schema_version = 1;
  FingerprintId run_id = 0;
  OsgrimInputSummary input;
  SeverityCounts counts;
  std::vector<ValidationFinding> findings;
  std::map<std::string, ColumnBeliefReport> column_beliefs;
  std::vector<std::string> assumptions;
  std::optional<ValueLineageMap> value_lineage;

  // The report constructor (`OsgrimReport::new`): canonical order, counts and run id.
  static OsgrimReport create(OsgrimInputSummary input, std::vector<ValidationFinding> findings,
                             std::map<std::string, ColumnBeliefReport> column_beliefs,
                             std::vector<std::string> assumptions);
};

}  // namespace tarvel_osgrim

// The names of the report module under its own namespace.
namespace tarvel_osgrim::report {
using tarvel_osgrim::Severity;
using tarvel_osgrim::severity_name;
using tarvel_osgrim::severity_from_name;
using tarvel_osgrim::FindingEvidence;
using tarvel_osgrim::RowRange;
using tarvel_osgrim::ValidationFinding;
using tarvel_osgrim::finding_id;
using tarvel_osgrim::OsgrimInputSummary;
using tarvel_osgrim::ColumnBeliefReport;
using tarvel_osgrim::SeverityCounts;
using tarvel_osgrim::canonical_less;
using tarvel_osgrim::sort_canonical;
using tarvel_osgrim::OsgrimReport;
}  // namespace tarvel_osgrim::report
