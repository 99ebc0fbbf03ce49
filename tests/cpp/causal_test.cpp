// The causal guardrail: correlations, the five warning kinds, their order and ids.
#include "tarvel/causal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/stats.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim::causal {
namespace {

using testing::float_col;
using testing::int_col;
using testing::str_col;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DataFrame frame(std::vector<NamedColumn> columns) {
  return DataFrame::from_columns(std::move(columns)).value();
}

CausalGuardrailReport run(const DataFrame& f, const CausalConfig& config = {},
                          std::optional<std::string> target = std::nullopt,
                          std::optional<std::string> label = std::nullopt, bool explain = false) {
  return causal_guardrail(f, target, config, label, explain);
}

std::vector<std::string> kinds(const CausalGuardrailReport& r) {
  std::vector<std::string> out;
  for (const CausalWarning& w : r.warnings) out.emplace_back(warning_kind_name(w.kind));
  return out;
}

// x = (1, -1, 0, 0) against y = (a, -a, b, -b) has r = a / sqrt(a^2 + b^2): here -0.95.
DataFrame anticorrelated() {
  return frame({{"x", float_col({1, -1, 0, 0})},
                {"y", float_col({-19, 19, std::sqrt(39.0), -std::sqrt(39.0)})}});
}

TEST(CausalCorrelations, StrongNegativePairPrintsAbsoluteValueAndThreshold) {
  const CausalGuardrailReport r = run(anticorrelated());
  ASSERT_EQ(r.correlations.size(), 1u);
  EXPECT_NEAR(r.correlations[0].r, -0.95, 1e-15);
  ASSERT_EQ(r.warnings.size(), 1u);
  const CausalWarning& w = r.warnings[0];
  EXPECT_EQ(w.kind, CausalWarningKind::StrongCorrelation);
  EXPECT_EQ(w.severity, Severity::Warning);
  EXPECT_EQ(w.message, "x and y show |r|=0.950 \u2265 0.70; this is association, not causation");
  EXPECT_EQ(w.subject_a, "x");
  EXPECT_EQ(w.subject_b, "y");
  ASSERT_TRUE(w.r.has_value());
  EXPECT_EQ(*w.r, r.correlations[0].r);
  EXPECT_EQ(w.assumptions,
            std::vector<std::string>{"correlation is computed from observational data only"});
  EXPECT_EQ(r.disclaimer,
            "Osgrim does not infer causal effects. Every warning below is an association-based "
            "risk indicator, not a causal claim.");
  EXPECT_TRUE(r.claims.empty());
}

TEST(CausalCorrelations, NumericColumnsByNameWithPairwiseNaNExclusion) {
  // Given out of name order, with a text column that takes no part.
  const DataFrame f = frame({
      {"z", float_col({kNaN, 2, 4, 6})},  // with a: r = 1 once row 0 is left out
      {"label", str_col({"p", "q", "r", "s"})},
      {"a", float_col({100, 1, 2, 3})},
      {"m", int_col({0, 1, 2, 3})},
      {"one", float_col({kNaN, kNaN, 7, kNaN})},  // one usable row with anything
      {"k", float_col({5, 5, 5, 5})},             // no variance
  });
  const CausalGuardrailReport r = run(f, {.strong_correlation_threshold = 2.0});
  std::vector<std::string> pairs;
  for (const CorrelationFinding& c : r.correlations) {
    pairs.push_back(c.column_a + "-" + c.column_b);
    EXPECT_EQ(c.row_count, 4u) << pairs.back();  // the frame's rows, not the rows used
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"a-m", "a-z", "m-z"}));
  EXPECT_NEAR(r.correlations[1].r, 1.0, 1e-15);
  EXPECT_NEAR(r.correlations[2].r, 1.0, 1e-15);
  EXPECT_LT(std::fabs(r.correlations[0].r), 0.999);
}

TEST(CausalCorrelations, SameRowsGiveTheSameBitsWithOrWithoutNaN) {
  // NaN-free pairs share per-column sums and are summed several at once; pairs with NaN rows
  // are summed one by one. Over the same usable rows both must give the same r, bit for bit.
  // Six columns, so that blocks of several partners and a remainder both occur.
  std::vector<NamedColumn> plain, holed;
  uint64_t state = 7;
  for (int c = 0; c < 6; ++c) {
    std::vector<double> values;
    for (int i = 0; i < 40; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      values.push_back(static_cast<double>(state >> 40) / 1e3 + c * i);
    }
    std::vector<double> with_nan = values;
    with_nan.insert(with_nan.begin() + 17, kNaN);  // a row no pair can use
    plain.emplace_back("c" + std::to_string(c), float_col(values));
    holed.emplace_back("c" + std::to_string(c), float_col(with_nan));
  }
  const auto a = run(frame(plain), {.strong_correlation_threshold = 2.0}).correlations;
  const auto b = run(frame(holed), {.strong_correlation_threshold = 2.0}).correlations;
  ASSERT_EQ(a.size(), 15u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].column_a + a[i].column_b, b[i].column_a + b[i].column_b);
    EXPECT_EQ(a[i].r, b[i].r) << a[i].column_a << "-" << a[i].column_b;
  }
}

// r of one pair the plain way, a row at a time: rows with a NaN left out, each sum compensated
// in row order. For moderate magnitudes, where sxx * syy stays in the normal range.
std::optional<double> one_pair_r(const std::vector<double>& x, const std::vector<double>& y) {
  auto usable = [&](size_t i) { return !std::isnan(x[i]) && !std::isnan(y[i]); };
  KahanSum sum_x, sum_y;
  size_t used = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!usable(i)) continue;
    ++used;
    sum_x.add(x[i]);
    sum_y.add(y[i]);
  }
  if (used < 2) return std::nullopt;
  const double mean_x = sum_x.sum() / static_cast<double>(used);
  const double mean_y = sum_y.sum() / static_cast<double>(used);
  KahanSum sxx, syy, sxy;
  for (size_t i = 0; i < x.size(); ++i) {
    if (!usable(i)) continue;
    sxx.add((x[i] - mean_x) * (x[i] - mean_x));
    syy.add((y[i] - mean_y) * (y[i] - mean_y));
    sxy.add((x[i] - mean_x) * (y[i] - mean_y));
  }
  const double d = std::sqrt(sxx.sum() * syy.sum());
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  return sxy.sum() / d;
}

// Columns of pseudo-random values, some of them NaN or 0.0 at the given rates; every column has a
// NaN in its last row, so that every pair takes the NaN path.
std::vector<std::vector<double>> holed_columns(size_t count, double nan_rate, double zero_rate) {
  uint64_t state = 11;
  auto uniform = [&state] {  // in [0, 1)
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  std::vector<double> base(300);
  for (double& b : base) b = uniform();
  std::vector<std::vector<double>> columns(count);
  for (size_t k = 0; k < count; ++k) {
    for (double b : base) {
      const double u = uniform();
      columns[k].push_back(u < nan_rate               ? kNaN
                           : u < nan_rate + zero_rate ? 0.0
                                                      : static_cast<double>(k % 3) * b + uniform());
    }
    columns[k].push_back(kNaN);
  }
  return columns;
}

TEST(CausalCorrelations, PairsMatchAOnePairLoop) {
  // Pairs are summed several at a time, and where NaN are rare, rows that every pair takes whole
  // skip the selects that leave out a NaN row or a 0.0 addend.
  auto after_zeros = [&](std::vector<double> tail) {
    std::vector<double> v(32, 0.0);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // 200 rows, NaN but for the given rows: so few values that runs of 64 rows where a pair has
  // none are skipped whole. Values at the first and last rows of such runs must not be lost.
  auto sparse = [](std::vector<size_t> rows, size_t mix) {
    std::vector<double> v(200, kNaN);
    for (size_t row : rows) v[row] = 0.37 * static_cast<double>(row * mix % 13) + 0.1;
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<double>> columns;
  };
  const Case cases[] = {
      // A row skipped right after 0.1 + 0.3, whose compensation is nonzero: adding 0.0 there
      // instead of leaving the sums alone changes r in its last bits.
      {"row left out for a NaN partner", {{0.1, 0.3, 5.0, 0.7}, {8, 2, kNaN, 1}}},
      {"0.0 addend, NaN rare enough for the shortcut",
       {after_zeros({0.1, 0.3, 0.0, 0.7, kNaN}), after_zeros({5, 4, 5, 2, 1})}},
      {"0.0 addend without NaN", {after_zeros({0.1, 0.3, 0.0, 0.7}), after_zeros({5, 4, 5, 2})}},
      // The last y is the mean, so the last sxy addend is 0.0 after inexact ones.
      {"0.0 deviation without NaN", {{9, 6, 4, 7}, {1.7, 2.5, -0.3, 1.3}}},
      {"0.0 deviation with NaN", {{9, 6, 4, 7, kNaN}, {1.7, 2.5, -0.3, 1.3, 1}}},
      // Seven columns: 21 pairs, in blocks and a remainder.
      {"rare NaN", holed_columns(7, 0.01, 0.0)},
      {"rare NaN, some zeros", holed_columns(7, 0.01, 0.1)},
      {"frequent NaN", holed_columns(7, 0.3, 0.05)},
      {"almost all NaN", holed_columns(7, 0.97, 0.0)},  // pairs with under two usable rows
      {"usable rows only at the edges of 64-row runs",
       {sparse({63, 64, 100, 127, 199}, 1), sparse({63, 64, 101, 127, 199}, 5),
        sparse({63, 102, 127, 199}, 9)}},
  };
  for (const Case& c : cases) {
    std::vector<NamedColumn> named;
    for (size_t k = 0; k < c.columns.size(); ++k) {
      named.emplace_back("c" + std::to_string(k), float_col(c.columns[k]));
    }
    const std::vector<CorrelationFinding> found = numeric_correlations(frame(std::move(named)));
    size_t at = 0;
    for (size_t a = 0; a < c.columns.size(); ++a) {
      for (size_t b = a + 1; b < c.columns.size(); ++b) {
        const std::optional<double> expected = one_pair_r(c.columns[a], c.columns[b]);
        if (!expected) continue;
        ASSERT_LT(at, found.size()) << c.name;
        EXPECT_EQ(found[at].column_a + "-" + found[at].column_b,
                  "c" + std::to_string(a) + "-c" + std::to_string(b))
            << c.name;
        EXPECT_EQ(std::bit_cast<uint64_t>(found[at].r), std::bit_cast<uint64_t>(*expected))
            << c.name << ": c" << a << "-c" << b << " " << found[at].r << " vs " << *expected;
        ++at;
      }
    }
    EXPECT_EQ(at, found.size()) << c.name;
  }
}

TEST(CausalCorrelations, FewerThanTwoRowsOrColumnsGiveNoCorrelation) {
  EXPECT_TRUE(run(frame({{"a", float_col({1})}, {"b", float_col({2})}})).correlations.empty());
  EXPECT_TRUE(run(frame({{"a", float_col({1, 2, 3})}})).correlations.empty());
  EXPECT_TRUE(run(frame({})).correlations.empty());
}

// Pairs whose product sxx * syy leaves the normal double range although both columns vary.
TEST(CausalCorrelations, ExtremeScalesKeepTheirCorrelation) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    std::optional<double> r;  // absent: the pair is skipped
  };
  const Case cases[] = {
      {"huge: product overflows", {1e100, 2e100, 3e100}, {1e100, 2e100, 3e100}, 1.0},
      {"tiny: product underflows", {1e-100, 2e-100, 3e-100}, {1e-100, 2e-100, 3e-100}, 1.0},
      // A subnormal product keeps too few bits for its square root: r would read 0.8998.
      {"tiny: product subnormal", {1e-81, 2e-81, 3e-81}, {1e-81, 2e-81, 3e-81}, 1.0},
      {"tiny: product barely subnormal", {1e-80, 2e-80, 3e-80}, {3e-80, 2e-80, 1e-80}, -1.0},
      {"huge against large", {1e150, 2e150, 3e150}, {3e10, 2e10, 1e10}, -1.0},
      {"one side constant", {1e100, 2e100, 3e100}, {1e-100, 1e-100, 1e-100}, std::nullopt},
      {"deviations overflow", {1e200, -1e200, 0}, {1, 2, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    const CausalGuardrailReport r = run(frame({{"x", float_col(c.x)}, {"y", float_col(c.y)}}));
    if (!c.r) {
      EXPECT_TRUE(r.correlations.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(r.correlations.size(), 1u) << c.name;
    EXPECT_NEAR(r.correlations[0].r, *c.r, 1e-12) << c.name;
  }
}

TEST(CausalWarnings, DagThatRelatesThePairDowngradesToNotice) {
  CausalConfig config;
  config.dag.children = {{"y", {"m"}}, {"m", {"x"}}};  // y reaches x: the reverse direction
  const CausalGuardrailReport r = run(anticorrelated(), config);
  ASSERT_EQ(r.warnings.size(), 1u);
  const CausalWarning& w = r.warnings[0];
  EXPECT_EQ(w.severity, Severity::Notice);
  EXPECT_EQ(w.message,
            "x and y show |r|=0.950 \u2265 0.70 (acknowledged by causal DAG; association \u2260 "
            "verified causation)");
  EXPECT_EQ(w.assumptions.back(),
            "user-declared causal DAG already relates `x` and `y` \u2014 warning downgraded");
}

TEST(CausalDagTest, Reachability) {
  CausalDag dag;
  dag.children = {{"a", {"b"}}, {"b", {"c", "a"}}, {"d", {}}};
  struct Case {
    const char* start;
    const char* end;
    bool reachable;
  };
  const Case cases[] = {
      {"a", "c", true}, {"c", "a", false}, {"a", "a", true},       {"zz", "zz", true},
      {"b", "a", true}, {"d", "a", false}, {"absent", "a", false}, {"a", "d", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dag.is_reachable(c.start, c.end), c.reachable) << c.start << " -> " << c.end;
  }
}

TEST(CausalWarnings, ObservationalOnlyNeedsAComputedCorrelation) {
  CausalConfig config{.strong_correlation_threshold = 0.9, .mode = CausalMode::ObservationalOnly};
  CausalGuardrailReport r = run(anticorrelated(), config);
  ASSERT_EQ(kinds(r), (std::vector<std::string>{"observational", "strong-corr"}));
  EXPECT_EQ(r.mode, CausalMode::ObservationalOnly);
  const CausalWarning& obs = r.warnings[0];
  EXPECT_EQ(obs.severity, Severity::Notice);
  EXPECT_EQ(obs.message,
            "dataset is declared observational-only; treat every correlation as non-causal until "
            "an intervention or quasi-experimental design is added");
  EXPECT_EQ(obs.subject_a, "*");
  EXPECT_FALSE(obs.r.has_value());
  EXPECT_EQ(r.warnings[1].assumptions,
            (std::vector<std::string>{
                "correlation is computed from observational data only",
                "user declared dataset is observational-only \u2014 no intervention occurred"}));

  // A weak correlation still counts; no correlation at all adds nothing.
  config.strong_correlation_threshold = 0.99;
  EXPECT_EQ(kinds(run(anticorrelated(), config)), std::vector<std::string>{"observational"});
  EXPECT_TRUE(run(frame({{"x", float_col({1, 2})}}), config).warnings.empty());
}

// x, y and z correlate pairwise at exactly 0.5 (sums of orthogonal +-1 vectors).
DataFrame triangle() {
  return frame({{"z", float_col({2, -2, 0, 0})},
                {"y", float_col({2, 0, -2, 0})},
                {"x", float_col({2, 0, 0, -2})}});
}

TEST(CausalWarnings, ConfounderHintsForEachColumnOfAQualifyingPair) {
  const CausalGuardrailReport r = run(triangle(), {}, "y");
  ASSERT_EQ(r.confounder_hints.size(), 2u);
  const ConfounderHint& first = r.confounder_hints[0];
  EXPECT_EQ(first.confounder, "x");
  EXPECT_EQ(first.feature, "z");
  EXPECT_EQ(first.target, "y");
  EXPECT_NEAR(first.r_with_feature, 0.5, 1e-15);
  EXPECT_NEAR(first.r_with_target, 0.5, 1e-15);
  EXPECT_EQ(r.confounder_hints[1].confounder, "z");
  EXPECT_EQ(r.confounder_hints[1].feature, "x");

  ASSERT_EQ(kinds(r), (std::vector<std::string>{"confounder", "confounder"}));
  const CausalWarning& w = r.warnings[0];
  EXPECT_EQ(w.severity, Severity::Warning);
  EXPECT_EQ(w.message, "x is associated with both z and y \u2014 could be a confounder");
  EXPECT_EQ(w.subject_a, "x");
  EXPECT_EQ(w.subject_b, "z");
  EXPECT_NEAR(*w.r, 0.5, 1e-15);
  EXPECT_EQ(w.assumptions,
            (std::vector<std::string>{"association does not imply confounding without a causal "
                                      "model",
                                      "|r(x, target)|=0.500"}));
  EXPECT_EQ(r.warnings[1].message,
            "z is associated with both x and y \u2014 could be a confounder");
}

TEST(CausalWarnings, NoConfounderHintsWithoutAQualifyingTarget) {
  struct Case {
    const char* name;
    std::optional<std::string> target;
    double threshold;
  };
  const Case cases[] = {
      {"no target", std::nullopt, 0.4},
      {"target not a column", "w", 0.4},
      {"threshold above every r", "y", 0.6},
  };
  for (const Case& c : cases) {
    const CausalGuardrailReport r =
        run(triangle(), {.confounder_threshold = c.threshold}, c.target);
    EXPECT_TRUE(r.confounder_hints.empty()) << c.name;
    EXPECT_TRUE(r.warnings.empty()) << c.name;
  }
}

TEST(CausalWarnings, CausalLanguageInLabelText) {
  struct Case {
    const char* name;
    std::string label;
    std::vector<std::string> keywords;
    std::vector<std::string> matched;  // subject_b of each warning, in order
  };
  const auto defaults = default_causal_keywords();
  const Case cases[] = {
      {"capitals", "Price DRIVES demand", defaults, {"drives"}},
      {"blank is not an underscore", "because of rain", defaults, {}},
      {"several in keyword order", "leads_to x, which CAUSES y", defaults, {"causes", "leads_to"}},
      {"listed twice", "it drives", {"drives", "drives"}, {"drives", "drives"}},
      {"empty keyword matches any text", "", {""}, {""}},
      {"keyword lower-cased too", "la cause", {"CAUSE"}, {"CAUSE"}},
      {"non-ASCII capitals", "\u00c9T\u00c9 CHAUD", {"\u00e9t\u00e9"}, {"\u00e9t\u00e9"}},
      // Full lower-casing maps the dotted capital I to i and a combining dot, so "ist" no
      // longer occurs; single-character lower-casing would have matched it.
      {"multi-character lower case", "\u0130STANBUL", {"ist", "i\u0307st"}, {"i\u0307st"}},
      {"no keywords", "causes", {}, {}},
  };
  for (const Case& c : cases) {
    const CausalGuardrailReport r =
        run(frame({}), {.causal_keywords = c.keywords}, std::nullopt, c.label);
    std::vector<std::string> matched;
    for (const CausalWarning& w : r.warnings) {
      EXPECT_EQ(w.kind, CausalWarningKind::CausalLanguage);
      EXPECT_EQ(w.subject_a, "metadata");
      matched.push_back(w.subject_b);
    }
    EXPECT_EQ(matched, c.matched) << c.name;
  }
}

TEST(CausalWarnings, CausalLanguageMessageQuotesTheKeywordAsConfigured) {
  const CausalGuardrailReport r =
      run(frame({}), {.causal_keywords = {"SAYS \"so\""}}, std::nullopt, "he says \"so\"");
  ASSERT_EQ(r.warnings.size(), 1u);
  const CausalWarning& w = r.warnings[0];
  EXPECT_EQ(w.severity, Severity::Notice);
  EXPECT_EQ(w.message,
            "metadata contains causal language (\"SAYS \\\"so\\\"\"); review whether the analysis "
            "actually established causation");
  EXPECT_EQ(w.assumptions, std::vector<std::string>{"Osgrim does not certify causal claims"});
  EXPECT_FALSE(w.r.has_value());
}

TEST(CausalWarnings, ExplanationWarningWithoutNumericColumns) {
  const CausalGuardrailReport r =
      run(frame({{"s", str_col({"a", "b"})}}), {}, "s", std::nullopt, true);
  ASSERT_EQ(r.warnings.size(), 1u);
  const CausalWarning& w = r.warnings[0];
  EXPECT_EQ(w.kind, CausalWarningKind::ExplainAsCause);
  EXPECT_EQ(w.severity, Severity::Warning);
  EXPECT_EQ(w.message,
            "model attributions / feature importances are correlational, not causal \u2014 do "
            "not interpret as effect estimates");
  EXPECT_EQ(w.subject_a, "model");
  EXPECT_EQ(w.subject_b, "explanation");
  EXPECT_EQ(w.assumptions,
            std::vector<std::string>{"caller flagged that explanations are being read causally"});
}

TEST(CausalWarnings, AllFiveKindsSortedByKindName) {
  // x, y, z at 0.5 pairwise plus w, a copy of x: strong pair (w, x) and confounders.
  const DataFrame f = frame({{"z", float_col({2, -2, 0, 0})},
                             {"y", float_col({2, 0, -2, 0})},
                             {"x", float_col({2, 0, 0, -2})},
                             {"w", float_col({2, 0, 0, -2})}});
  const CausalGuardrailReport r =
      run(f, {.mode = CausalMode::ObservationalOnly}, "y", "Fuel drives cost", true);
  std::vector<std::string> distinct;
  for (const std::string& k : kinds(r)) {
    if (distinct.empty() || distinct.back() != k) distinct.push_back(k);
  }
  EXPECT_EQ(distinct, (std::vector<std::string>{"causal-lang", "confounder", "explain-as-cause",
                                                "observational", "strong-corr"}));
  // Within a kind: subject_a, then subject_b.
  std::vector<std::string> confounders;
  for (const CausalWarning& w : r.warnings) {
    if (w.kind == CausalWarningKind::Confounder) confounders.push_back(w.subject_a + w.subject_b);
  }
  EXPECT_TRUE(std::is_sorted(confounders.begin(), confounders.end()));
  EXPECT_GE(confounders.size(), 4u);
}

TEST(CausalWarningIds, ContentDerived) {
  const CausalWarning w =
      CausalWarning::new_with_severity(CausalWarningKind::ExplainAsCause, Severity::Warning, "msg",
                                       "model", "explanation", 0.5, {"first", "second"});
  // The id covers kind name, severity, message, subjects and assumptions, but not r.
  const std::string bytes = std::string("explain-as-cause") + '\0' + '\x02' + '\0' + "msg" + '\0' +
                            "model" + '\0' + "explanation" + '\0' + "first\x1e" + "second\x1e";
  const uint64_t h = hash_bytes(domain_seed(FingerprintDomain::Warning), bytes);
  EXPECT_EQ(w.id, fingerprint_compose(FingerprintDomain::Warning, "warning", std::span(&h, 1)));
  const CausalWarning other_r =
      CausalWarning::new_with_severity(CausalWarningKind::ExplainAsCause, Severity::Warning, "msg",
                                       "model", "explanation", std::nullopt, {"first", "second"});
  EXPECT_EQ(other_r.id, w.id);
  const CausalWarning notice =
      CausalWarning::new_with_severity(CausalWarningKind::ExplainAsCause, Severity::Notice, "msg",
                                       "model", "explanation", 0.5, {"first", "second"});
  EXPECT_NE(notice.id, w.id);
}

TEST(CausalWarningIds, StableAcrossRunsAndChangedByPrintedThreshold) {
  const auto ids = [](const CausalGuardrailReport& r) {
    std::vector<FingerprintId> out;
    for (const CausalWarning& w : r.warnings) out.push_back(w.id);
    return out;
  };
  const CausalGuardrailReport a = run(anticorrelated(), {}, std::nullopt, std::nullopt, true);
  const CausalGuardrailReport b = run(anticorrelated(), {}, std::nullopt, std::nullopt, true);
  EXPECT_EQ(ids(a), ids(b));
  const CausalGuardrailReport c = run(anticorrelated(), {.strong_correlation_threshold = 0.8},
                                      std::nullopt, std::nullopt, true);
  ASSERT_EQ(kinds(c), (std::vector<std::string>{"explain-as-cause", "strong-corr"}));
  EXPECT_EQ(ids(a)[0], ids(c)[0]);
  EXPECT_NE(ids(a)[1], ids(c)[1]);
}

}  // namespace
}  // namespace tarvel_osgrim::causal
