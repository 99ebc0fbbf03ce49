// The causal guardrail: strong-correlation, observational-only, confounder, causal-language and
// explanation warnings, with their texts, ids and report order.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tarvel/causal.h"
#include "tarvel/text.h"
#include "tarvel/unicode.h"

namespace tarvel_osgrim::causal {

namespace {

// Pairs the short id of a warning kind with its longer display name.
struct KindNames {
  std::string_view name;
  std::string_view display;
};

// Indexed by the numeric value of CausalWarningKind, so the rows must stay in the enum's value
// order; the short names also fix the report's order, since causal_guardrail sorts by them.
constexpr KindNames kKindNames[] = {
    {"strong-corr", "StrongCorrelationNoIntervention"}, {"confounder", "LikelyConfounder"},
    {"causal-lang", "CausalLanguageInLabel"},           {"observational", "ObservationalOnly"},
    {"explain-as-cause", "ModelExplanationAsCausal"},
};

}  // namespace

// Casts the enum straight to an index with no bounds check, so only kinds that have a row in
// kKindNames are valid.
std::string_view warning_kind_name(CausalWarningKind kind) {
  return kKindNames[static_cast<size_t>(kind)].name;
}

std::string_view warning_kind_display_name(CausalWarningKind kind) {
  return kKindNames[static_cast<size_t>(kind)].display;
}

// Depth-first search along children edges from start; start equal to end counts as reachable in
// zero steps. Returns true as soon as end appears as a child, and nodes missing from children are
// treated as leaves.
bool CausalDag::is_reachable(std::string_view start, std::string_view end) const {
  if (start == end) return true;
  // visited holds views into start and into the map's own strings, so each node is expanded at
  // most once and cycles in the declared graph still end the search.
  std::set<std::string_view> visited{start};
  std::vector<std::string_view> stack{start};
  while (!stack.empty()) {
    const std::string_view node = stack.back();
    stack.pop_back();
    const auto it = children.find(node);
    if (it == children.end()) continue;
    for (const std::string& child : it->second) {
      if (child == end) return true;
      if (visited.insert(child).second) stack.push_back(child);
    }
  }
  return false;
}

// Builds the warning, then derives its id from a hash of its contents, so identical warnings
// always get the same id.
CausalWarning CausalWarning::new_with_severity(CausalWarningKind kind, Severity severity,
                                               std::string message, std::string_view subject_a,
                                               std::string_view subject_b, std::optional<double> r,
                                               std::vector<std::string> assumptions) {
  CausalWarning w;
  w.kind = kind;
  w.severity = severity;
  w.message = std::move(message);
  w.subject_a = std::string(subject_a);
  w.subject_b = std::string(subject_b);
  w.r = r;
  w.assumptions = std::move(assumptions);

  // Fields are joined with NUL separators and each assumption ends with 0x1e, so moving text
  // between message, subjects or assumptions changes the hashed bytes. r is not hashed: two
  // warnings that differ only in r share an id.
  std::string bytes(warning_kind_name(kind));
  bytes.push_back('\0');
  bytes.push_back(static_cast<char>(severity));
  bytes.push_back('\0');
  for (const std::string* part : {&w.message, &w.subject_a, &w.subject_b}) {
    bytes += *part;
    bytes.push_back('\0');
  }
  for (const std::string& a : w.assumptions) {
    bytes += a;
    bytes.push_back('\x1e');
  }
  const uint64_t h = hash_bytes(domain_seed(FingerprintDomain::Warning), bytes);
  // The one 64-bit hash is passed as a one-element span and hashed again under the "warning"
  // label.
  w.id = fingerprint_compose(FingerprintDomain::Warning, "warning", std::span(&h, 1));
  return w;
}

namespace {

// Emits one warning per correlation whose |r| reaches config.strong_correlation_threshold; a NaN r
// fails the >= test and is skipped.
void add_strong_correlation_warnings(const std::vector<CorrelationFinding>& correlations,
                                     const CausalConfig& config, std::vector<CausalWarning>& out) {
  const double threshold = config.strong_correlation_threshold;
  for (const CorrelationFinding& c : correlations) {
    const double abs_r = std::fabs(c.r);
    if (!(abs_r >= threshold)) continue;
    const std::string& a = c.column_a;
    const std::string& b = c.column_b;
    std::vector<std::string> assumptions = {"correlation is computed from observational data only"};
    if (config.mode == CausalMode::ObservationalOnly) {
      assumptions.emplace_back(
          "user declared dataset is observational-only \u2014 no intervention occurred");
    }
    // The message shows |r|, so r = -0.8734 and r = 0.8734 read alike; the signed value is kept in
    // the warning's r field.
    const std::string shown = format_fixed(abs_r, 3);
    const std::string shown_threshold = format_fixed(threshold, 2);
    Severity severity = Severity::Warning;
    std::string message;
    // A path in either direction through the declared DAG lowers the warning to Notice and
    // switches the message, since the user has already declared a link between the two columns.
    if (config.dag.is_reachable(a, b) || config.dag.is_reachable(b, a)) {
      assumptions.push_back("user-declared causal DAG already relates `" + a + "` and `" + b +
                            "` \u2014 warning downgraded");
      severity = Severity::Notice;
      message = a + " and " + b + " show |r|=" + shown + " \u2265 " + shown_threshold +
                " (acknowledged by causal DAG; association \u2260 verified causation)";
    } else {
      message = a + " and " + b + " show |r|=" + shown + " \u2265 " + shown_threshold +
                "; this is association, not causation";
    }
    out.push_back(CausalWarning::new_with_severity(CausalWarningKind::StrongCorrelation, severity,
                                                   std::move(message), a, b, c.r,
                                                   std::move(assumptions)));
  }
}

// Flags a column z as a possible confounder of feature f when |r(f, target)|, |r(z, target)| and
// |r(z, f)| all reach the threshold. With threshold 0.7 and target y, r(x, y) = 0.8, r(z, y) =
// 0.75 and r(x, z) = 0.9 give two hints, z for x and x for z, each with its own warning.
void add_confounder_hints(const std::vector<CorrelationFinding>& correlations,
                          const std::string& target, double threshold,
                          std::vector<ConfounderHint>& hints, std::vector<CausalWarning>& out) {
  // Keys are views into the correlation findings, so both maps are valid only while correlations
  // lives; a repeated pair keeps its last r.
  std::map<std::string_view, double> with_target;
  std::map<std::pair<std::string_view, std::string_view>, double> pairs;
  for (const CorrelationFinding& c : correlations) {
    if (c.column_a == target) with_target[c.column_b] = c.r;
    if (c.column_b == target) with_target[c.column_a] = c.r;
    pairs[{c.column_a, c.column_b}] = c.r;
  }
  // Looks the pair up with its names in sorted order, so it matches only findings whose column_a
  // sorts before column_b; an absent pair gives 0.0, which fails any positive threshold.
  auto pair_r = [&](std::string_view p, std::string_view q) {
    const auto it = pairs.find(p < q ? std::pair(p, q) : std::pair(q, p));
    return it == pairs.end() ? 0.0 : it->second;
  };
  // Both loops walk with_target in name order, so the appended hints and warnings come out in a
  // deterministic order.
  for (const auto& [feature, r_feature_target] : with_target) {
    if (!(std::fabs(r_feature_target) >= threshold)) continue;
    for (const auto& [confounder, r_target] : with_target) {
      if (confounder == feature) continue;
      const double r_feature = pair_r(confounder, feature);
      if (!(std::fabs(r_target) >= threshold && std::fabs(r_feature) >= threshold)) continue;
      hints.push_back({std::string(confounder), std::string(feature), target, r_feature, r_target});
      const std::string z(confounder);
      std::string message = z + " is associated with both " + std::string(feature) + " and " +
                            target + " \u2014 could be a confounder";
      // The warning's r is r(confounder, feature), while r(confounder, target) appears only in the
      // second assumption text.
      out.push_back(CausalWarning::new_with_severity(
          CausalWarningKind::Confounder, Severity::Warning, std::move(message), z, feature,
          r_feature,
          {"association does not imply confounding without a causal model",
           "|r(" + z + ", target)|=" + format_fixed(std::fabs(r_target), 3)}));
    }
  }
}

// Case-insensitive substring match of each keyword against the label text. Every matching keyword
// adds its own Notice, so a keyword listed twice yields two warnings, and a keyword inside a
// longer word still matches.
void add_causal_language_warnings(const std::string& label_text,
                                  const std::vector<std::string>& keywords,
                                  std::vector<CausalWarning>& out) {
  const std::string lowered = unicode::to_lower(label_text);
  for (const std::string& keyword : keywords) {
    if (lowered.find(unicode::to_lower(keyword)) == std::string::npos) continue;
    out.push_back(CausalWarning::new_with_severity(
        CausalWarningKind::CausalLanguage, Severity::Notice,
        "metadata contains causal language (" + quote_debug(keyword) +
            "); review whether the analysis actually established causation",
        "metadata", keyword, std::nullopt, {"Osgrim does not certify causal claims"}));
  }
}

}  // namespace

// Computes the numeric correlations once and runs each check over them, appending to
// report.warnings; the sorts at the end make the report's order independent of the order in which
// warnings were appended.
CausalGuardrailReport causal_guardrail(const DataFrame& frame,
                                       const std::optional<std::string>& target_column,
                                       const CausalConfig& config,
                                       const std::optional<std::string>& label_text,
                                       bool explanations_read_causally) {
  CausalGuardrailReport report;
  report.mode = config.mode;
  report.correlations = numeric_correlations(frame);
  std::vector<CausalWarning>& warnings = report.warnings;

  add_strong_correlation_warnings(report.correlations, config, warnings);
  // Added once per report and only when at least one correlation exists; its subjects are "*"
  // because it covers the whole dataset.
  if (config.mode == CausalMode::ObservationalOnly && !report.correlations.empty()) {
    warnings.push_back(CausalWarning::new_with_severity(
        CausalWarningKind::Observational, Severity::Notice,
        "dataset is declared observational-only; treat every correlation as non-causal until an "
        "intervention or quasi-experimental design is added",
        "*", "*", std::nullopt, {"caller passed CausalMode::ObservationalOnly"}));
  }
  // Confounder checks need a target; without one, confounder_hints stays empty.
  if (target_column) {
    add_confounder_hints(report.correlations, *target_column, config.confounder_threshold,
                         report.confounder_hints, warnings);
  }
  if (label_text) add_causal_language_warnings(*label_text, config.causal_keywords, warnings);
  if (explanations_read_causally) {
    warnings.push_back(CausalWarning::new_with_severity(
        CausalWarningKind::ExplainAsCause, Severity::Warning,
        "model attributions / feature importances are correlational, not causal \u2014 do not "
        "interpret as effect estimates",
        "model", "explanation", std::nullopt,
        {"caller flagged that explanations are being read causally"}));
  }

  // Orders by the kind's short name, not its enum value, so the report lists causal-lang,
  // confounder, explain-as-cause, observational, then strong-corr, each group ordered by subjects
  // and message. stable_sort keeps append order for full ties, such as a keyword listed twice.
  auto warning_key = [](const CausalWarning& w) {
    return std::tuple(warning_kind_name(w.kind), std::string_view(w.subject_a),
                      std::string_view(w.subject_b), std::string_view(w.message));
  };
  std::stable_sort(warnings.begin(), warnings.end(),
                   [&](const CausalWarning& x, const CausalWarning& y) {
                     return warning_key(x) < warning_key(y);
                   });
  // Hints sort by confounder, then feature, then target; the r values take no part.
  std::stable_sort(report.confounder_hints.begin(), report.confounder_hints.end(),
                   [](const ConfounderHint& x, const ConfounderHint& y) {
                     return std::tie(x.confounder, x.feature, x.target) <
                            std::tie(y.confounder, y.feature, y.target);
                   });
  return report;
}

}  // namespace tarvel_osgrim::causal
