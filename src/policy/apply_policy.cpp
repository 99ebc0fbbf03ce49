// Applying a policy to a report's findings: suppression, attribution, requirements, ids.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tarvel/policy.h"

namespace tarvel_osgrim::policy {
namespace {

// Hash of the fields joined by the unit separator 0x1F, under the audit seed.
uint64_t fields_hash(std::initializer_list<std::string_view> fields) {
  // Joining with 0x1F keeps field borders in the hashed text, so ("ab", "c") and ("a", "bc") hash
  // different strings.
  std::string text;
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) text.push_back('\x1f');
    text += f;
    first = false;
  }
  return hash_bytes(domain_seed(FingerprintDomain::Audit), text);
}

// A matcher with no pattern contributes the empty string to its rule's hash.
std::string_view pattern_or_empty(const ColumnMatcher& m) { return m.pattern().value_or(""); }

// Part of the policy id for a suppression rule; also the rule's part of each decision id.
uint64_t suppression_hash(const SuppressionRule& r) {
  return fields_hash({r.code, pattern_or_empty(r.column), r.reason});
}

uint64_t owner_hash(const OwnerRule& r) {
  // An owner rule with no code hashes that field as the empty string.
  return fields_hash({r.team, pattern_or_empty(r.column), r.code.value_or("")});
}

uint64_t requirement_hash(const RequiredFindingRule& r) {
  // The threshold enters the hash as decimal text, and the operator as its one canonical symbol,
  // so every spelling of an operator gives the same hash.
  const std::string threshold = std::to_string(r.threshold);
  return fields_hash({r.code, operator_symbol(r.op), threshold, r.owner.value_or("")});
}

// One part per rule: suppressions, then owners, then requirements.
std::vector<uint64_t> rule_parts(const Policy& policy) {
  // The order is part of the result: apply_policy indexes this vector by suppression position,
  // which works only because suppression hashes come first, and reordering rules changes the
  // policy id.
  std::vector<uint64_t> parts;
  parts.reserve(policy.suppressions.size() + policy.owners.size() + policy.requirements.size());
  for (const SuppressionRule& r : policy.suppressions) parts.push_back(suppression_hash(r));
  for (const OwnerRule& r : policy.owners) parts.push_back(owner_hash(r));
  for (const RequiredFindingRule& r : policy.requirements) parts.push_back(requirement_hash(r));
  return parts;
}

FingerprintId compose_policy_id(std::span<const uint64_t> parts) {
  return fingerprint_compose(FingerprintDomain::Audit, "policy", parts);
}

}  // namespace

// The gate fails exactly when some requirement is unsatisfied; with no requirements all_of over an
// empty range is true, so the gate passes.
bool PolicyResult::gate_fails() const { return !all_requirements_satisfied(); }

bool PolicyResult::all_requirements_satisfied() const {
  return std::all_of(requirement_results.begin(), requirement_results.end(),
                     [](const RequirementResult& r) { return r.satisfied; });
}

FingerprintId policy_id(const Policy& policy) { return compose_policy_id(rule_parts(policy)); }

// Three passes: each finding is suppressed by the first matching rule or kept; owner attribution
// and per-code counts use only the kept findings; then each requirement is checked against those
// counts.
PolicyResult apply_policy(std::span<const ValidationFinding> findings, const Policy& policy) {
  PolicyResult out;
  const auto& suppressions = policy.suppressions;
  // The first parts are the suppression rules' hashes, which the decision ids reuse.
  const std::vector<uint64_t> parts = rule_parts(policy);

  for (const ValidationFinding& f : findings) {
    // The first suppression rule matching both code and column wins, so rule order decides the
    // reason and index recorded.
    auto rule = std::find_if(suppressions.begin(), suppressions.end(),
                             [&](const SuppressionRule& r) {
                               return r.code == f.code && r.column.matches(f.column);
                             });
    if (rule == suppressions.end()) {
      out.remaining.push_back(f);
      continue;
    }
    // This position indexes both policy.suppressions and `parts`, since suppression hashes lead
    // `parts`.
    const size_t index = static_cast<size_t>(rule - suppressions.begin());
    // The decision id depends only on the finding id and the matching rule's code, pattern and
    // reason, not on the rest of the policy.
    const uint64_t decision_parts[] = {f.id, parts[index]};
    std::optional<std::string> pattern;
    // The pattern is copied into an owned string, since pattern() returns a view into the rule.
    if (auto p = rule->column.pattern()) pattern.emplace(*p);
    const FingerprintId decision_id =
        fingerprint_compose(FingerprintDomain::Audit, "policy_suppress", decision_parts);
    out.suppressed.push_back(SuppressionDecision{rule->code, std::move(pattern), rule->reason,
                                                 f.id, index, decision_id, f.severity});
  }

  // The keys view codes of the findings in out.remaining, which is not changed after this loop.
  std::map<std::string_view, uint64_t> remaining_per_code;
  for (const ValidationFinding& f : out.remaining) {
    ++remaining_per_code[f.code];
    // The first owner rule that matches wins, and a rule with no code matches any code, so each
    // kept finding gets at most one attribution.
    auto rule = std::find_if(policy.owners.begin(), policy.owners.end(), [&](const OwnerRule& r) {
      return (!r.code || *r.code == f.code) && r.column.matches(f.column);
    });
    if (rule != policy.owners.end()) {
      out.attributions.push_back(OwnerAttribution{
          rule->team, f.id, static_cast<size_t>(rule - policy.owners.begin())});
    }
  }

  for (const RequiredFindingRule& r : policy.requirements) {
    auto count = remaining_per_code.find(r.code);
    // A code with no kept findings counts as 0, so EqZero holds for it while Ge with a threshold
    // above 0 fails.
    const uint64_t actual = count == remaining_per_code.end() ? 0 : count->second;
    out.requirement_results.push_back(RequirementResult{
        r.code, r.owner, r.threshold, actual, requirement_satisfied(r.op, actual, r.threshold),
        r.op});
  }

  // Built from the same parts as policy_id, so the result carries the same id that
  // policy_id(policy) returns.
  out.policy_id = compose_policy_id(parts);
  return out;
}

}  // namespace tarvel_osgrim::policy
