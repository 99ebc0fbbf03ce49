// Causal guardrail: association-versus-causation warnings for a frame. Never estimates effects.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/id.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::causal {

// The caller's declared causal graph: name -> the names it points to.
struct CausalDag {
  std::map<std::string, std::set<std::string>, std::less<>> children;

  // True when `end` is `start` or can be reached from it along child edges.
  bool is_reachable(std::string_view start, std::string_view end) const;
};

enum class CausalMode : uint8_t { Default = 0, ObservationalOnly = 1 };

// Words looked for in label text unless the caller lists its own.
inline const std::vector<std::string>& default_causal_keywords() {
  static const std::vector<std::string> kKeywords = {"causes", "causal",     "leads_to",
                                                     "due_to", "because_of", "drives"};
  return kKeywords;
}

struct CausalConfig {
  std::vector<std::string> causal_keywords = default_causal_keywords();
  double strong_correlation_threshold = 0.7;
  double confounder_threshold = 0.4;  // smallest |r| that counts as "associated"
  CausalDag dag;
  CausalMode mode = CausalMode::Default;
};

// One computed pair; column_a sorts before column_b by name.
struct CorrelationFinding {
  std::string column_a;
  std::string column_b;
  double r = 0.0;
  uint64_t row_count = 0;  // the frame's row count, not the rows used
};

struct ConfounderHint {
  std::string confounder;
  std::string feature;
  std::string target;
  double r_with_feature = 0.0;
  double r_with_target = 0.0;
};

enum class CausalWarningKind : uint8_t {
  StrongCorrelation = 0,
  Confounder = 1,
  CausalLanguage = 2,
  Observational = 3,
  ExplainAsCause = 4,
};

// Name used in ids and ordering: "strong-corr", "confounder", "causal-lang", "observational",
// "explain-as-cause".
std::string_view warning_kind_name(CausalWarningKind kind);
// Name shown to Python: "StrongCorrelationNoIntervention", "LikelyConfounder", ...
std::string_view warning_kind_display_name(CausalWarningKind kind);

struct CausalWarning {
  std::optional<double> r;  // strong-correlation and confounder warnings only
  std::string message;
  std::string subject_a;
  std::string subject_b;
  std::vector<std::string> assumptions;
  FingerprintId id = 0;
  Severity severity = Severity::Info;
  CausalWarningKind kind = CausalWarningKind::StrongCorrelation;

  // The warning constructor (`CausalWarning::new_with_severity`): owns message and assumptions,
  // copies the subjects and derives the id from everything but r.
  static CausalWarning new_with_severity(CausalWarningKind kind, Severity severity,
                                         std::string message, std::string_view subject_a,
                                         std::string_view subject_b, std::optional<double> r,
                                         std::vector<std::string> assumptions);
};

// A causal statement; carried in the report record, never produced by the guardrail.
struct CausalClaim {
  std::string cause;
  std::string effect;
  std::string evidence;
  double estimate = 0.0;
  double lower = 0.0;
  double upper = 0.0;
};

inline constexpr std::string_view kDisclaimer =
    "Osgrim does not infer causal effects. Every warning below is an association-based risk "
    "indicator, not a causal claim.";

struct CausalGuardrailReport {
  std::vector<CausalClaim> claims;  // always empty
  std::vector<CorrelationFinding> correlations;
  std::vector<CausalWarning> warnings;
  std::vector<ConfounderHint> confounder_hints;
  std::string disclaimer{kDisclaimer};
  CausalMode mode = CausalMode::Default;
};

// Pearson correlation of every pair of Int and Float columns, sorted by name, NaN rows left
// out pairwise; pairs without variance or with fewer than two usable rows are skipped.
std::vector<CorrelationFinding> numeric_correlations(const DataFrame& frame);

// Warnings wherever associations in `frame` or wording in `label_text` could be read as
// causation; pure and never fails.
CausalGuardrailReport causal_guardrail(const DataFrame& frame,
                                       const std::optional<std::string>& target_column,
                                       const CausalConfig& config,
                                       const std::optional<std::string>& label_text,
                                       bool explanations_read_causally);

}  // namespace tarvel_osgrim::causal
