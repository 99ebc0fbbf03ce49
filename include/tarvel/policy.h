// Policies over a report's findings: suppressions, owning teams and requirement gates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/report.h"
#include "tarvel/result.h"

namespace tarvel_osgrim::policy {

// Which finding columns a rule covers.
struct ColumnMatcher {
  enum class Kind : uint8_t { Exact, Glob, Any };

  Kind kind = Kind::Any;
  std::string text;  // the column name (Exact) or the pattern (Glob); empty for Any

  // Glob when the pattern holds a `*`, else Exact; never Any.
  static ColumnMatcher from_pattern(std::string pattern);

  // Any matches every finding; Exact and Glob match only findings with a column.
  bool matches(const std::optional<std::string>& column) const;

  // The pattern as written: absent for Any.
  std::optional<std::string_view> pattern() const;
};

// Byte-wise match where `*` stands for any run of bytes; linear in pattern and text.
bool glob_match(std::string_view pattern, std::string_view text);

enum class RequirementOperator : uint8_t { EqZero = 0, Le = 1, Ge = 2, Lt = 3, Gt = 4, Eq = 5 };

// The operator a policy spells as `text`, or the error message naming `text`.
Result<RequirementOperator, std::string> parse_requirement_operator(std::string_view text);

// "==0", "<=", ">=", "<", ">" or "==": the form that enters the policy id.
std::string_view operator_symbol(RequirementOperator op);

// Whether `actual` meets the requirement; eq_zero ignores the threshold.
bool requirement_satisfied(RequirementOperator op, uint64_t actual, uint64_t threshold);

struct SuppressionRule {
  ColumnMatcher column;
  std::string code;
  std::string reason;
};

struct OwnerRule {
  ColumnMatcher column;
  std::string team;
  std::optional<std::string> code;  // absent: every code
};

struct RequiredFindingRule {
  std::string code;
  std::optional<std::string> owner;
  uint64_t threshold = 0;
  RequirementOperator op = RequirementOperator::EqZero;
};

struct Policy {
  std::vector<SuppressionRule> suppressions;
  std::vector<OwnerRule> owners;
  std::vector<RequiredFindingRule> requirements;
};

struct SuppressionDecision {
  std::string code;
  std::optional<std::string> pattern;  // absent for a rule that covers any column
  std::string reason;
  FingerprintId finding_id = 0;
  size_t rule_index = 0;
  FingerprintId decision_id = 0;
  Severity severity = Severity::Info;
};

struct OwnerAttribution {
  std::string team;
  FingerprintId finding_id = 0;
  size_t rule_index = 0;
};

struct RequirementResult {
  std::string code;
  std::optional<std::string> owner;
  uint64_t threshold = 0;
  uint64_t actual = 0;  // remaining findings with the code
  bool satisfied = false;
  RequirementOperator op = RequirementOperator::EqZero;
};

struct PolicyResult {
  std::vector<SuppressionDecision> suppressed;
  std::vector<OwnerAttribution> attributions;
  std::vector<RequirementResult> requirement_results;
  std::vector<ValidationFinding> remaining;
  FingerprintId policy_id = 0;

  // True when some requirement is not satisfied.
  bool gate_fails() const;
  // True when every requirement is satisfied (also when there are none).
  bool all_requirements_satisfied() const;
};

// Id of a policy from its rules in order; independent of any report.
FingerprintId policy_id(const Policy& policy);

// Suppresses, attributes and gates `findings` (a report's findings, in report order).
PolicyResult apply_policy(std::span<const ValidationFinding> findings, const Policy& policy);

}  // namespace tarvel_osgrim::policy
