/*
 * Runs `check_impossible_values` on small frames and checks every field of the findings it writes.
 * A rule that finds bad values gives E9014 with the violation count, the violation rate and up to
 * three `rowN=value` samples, and its severity follows the rate. A rule whose kind does not fit
 * the column's type gives an E9013 warning, and a rule naming an absent column gives an E9012
 * error. Rules are handled in the order given, and each rule that hits something writes its own
 * finding.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;
using Rule = ImpossibleValueRule;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Passes the frame's context and the rules through, and collects whatever findings come out.
std::vector<ValidationFinding> run(const Frame& f, std::vector<Rule> rules) {
  std::vector<ValidationFinding> out;
  check_impossible_values(f.ctx(), rules, out);
  return out;
}

// Each case builds a one-column frame named "c" and expects exactly one E9014 finding with this
// count and sample text.
TEST(ImpossibleValues, ViolationsAndSamples) {
  struct Case {
    const char* what;
    Column column;
    Rule rule;
    uint64_t violations;
    std::string sample;
  };
  // NaN is never a violation here. NonNegative accepts -0.0 and flags only -2.5, while Positive
  // flags both -0.0 and -2.5.
  const Column signed_floats = float_col({-0.0, kNaN, -2.5});
  // AllowedFloats matches on bit patterns, so -0.0 is not 0.0, and the NaN is skipped.
  // AllowedStrings is case-sensitive, and its samples are quoted with \n and \" escaped. Samples
  // stop at three while the count keeps going.
  const std::vector<Case> cases = {
      {"in range on ints",
       int_col({130, -1, 50}),
       {Rule::InRange{0, 120, "c"}},
       2,
       "row0=130,row1=-1"},
      {"in range on floats, NaN skipped",
       float_col({kNaN, 1.5, 121.25}),
       {Rule::InRange{0, 120, "c"}},
       1,
       "row2=121.25"},
      {"integral float written without .0",
       float_col({0, 0, 0, -1}),
       {Rule::NonNegative{"c"}},
       1,
       "row3=-1"},
      {"non-negative accepts -0.0", signed_floats, {Rule::NonNegative{"c"}}, 1, "row2=-2.5"},
      {"positive rejects -0.0", signed_floats, {Rule::Positive{"c"}}, 2, "row0=-0,row2=-2.5"},
      {"positive on ints", int_col({0, 1, -3}), {Rule::Positive{"c"}}, 2, "row0=0,row2=-3"},
      {"allowed floats compare bits",
       float_col({0.0, -0.0, 1.0, kNaN}),
       {Rule::AllowedFloats{"c", {0.0, 1.0}}},
       1,
       "row1=-0"},
      {"allowed ints",
       int_col({1, 2, 3, 4, 5}),
       {Rule::AllowedInts{"c", {2, 4}}},
       3,
       "row0=1,row2=3,row4=5"},
      {"allowed strings quote and escape",
       str_col({"A", "a", "b\n\"", "b"}),
       {Rule::AllowedStrings{{"a", "b"}, "c"}},
       2,
       "row0=\"A\",row2=\"b\\n\\\"\""},
      {"only three samples",
       int_col({-1, -2, -3, -4}),
       {Rule::NonNegative{"c"}},
       4,
       "row0=-1,row1=-2,row2=-3"},
  };
  for (const auto& c : cases) {
    const auto out = run(Frame({{"c", c.column}}), {c.rule});
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].code, "E9014") << c.what;
    EXPECT_EQ(ev_count(out[0], "violations"), c.violations) << c.what;
    EXPECT_EQ(ev_sample(out[0], "sample"), c.sample) << c.what;
  }
}

// The row counts put one violation on each side of a 1% rate and a 10% rate. 1/101 (0.99%) is a
// Notice, 1/100 and 1/11 are Warnings, and 1/10 is an Error.
TEST(ImpossibleValues, FindingTextsAndSeverityBands) {
  struct Case {
    size_t n_rows;
    Severity severity;
    std::string message;
  };
  const std::vector<Case> cases = {
      {101, Severity::Notice, "1 impossible values in `c` (0.99% of rows)"},
      {100, Severity::Warning, "1 impossible values in `c` (1.00% of rows)"},
      {11, Severity::Warning, "1 impossible values in `c` (9.09% of rows)"},
      {10, Severity::Error, "1 impossible values in `c` (10.00% of rows)"},
  };
  for (const auto& c : cases) {
    // Only row 0 breaks NonNegative, so the rate is exactly 1 / n_rows.
    std::vector<int64_t> v(c.n_rows, 1);
    v[0] = -7;
    const auto out = run(Frame({{"c", int_col(v)}}), {Rule{Rule::NonNegative{"c"}}});
    ASSERT_EQ(out.size(), 1u);
    const auto& d = out[0];
    EXPECT_EQ(d.severity, c.severity) << c.n_rows;
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.column, "c");
    EXPECT_EQ(d.sample_size, c.n_rows);
    // Evidence comes in a fixed order: the count, then the rate, then the sample.
    EXPECT_EQ(evidence_shape(d), (std::vector<std::string>{
                                     "count:violations", "ratio:violation_rate", "sample:sample"}));
    EXPECT_DOUBLE_EQ(ev_ratio(d, "violation_rate"), 1.0 / static_cast<double>(c.n_rows));
    EXPECT_EQ(d.assumptions,
              std::vector<std::string>{
                  "constraint defined by caller; Osgrim does not infer constraints"});
    EXPECT_EQ(d.suggested_next_checks,
              (std::vector<std::string>{"fix at source if possible",
                                        "decide whether to filter or impute these rows"}));
  }
}

// Each mismatch names the rule by a number: InRange 0, AllowedFloats 1, AllowedInts 2,
// AllowedStrings 3, NonNegative 4, Positive 5. AllowedStrings is refused on both categorical kinds
// as well as fitting only Str.
TEST(ImpossibleValues, RuleDoesNotFitTheColumnKind) {
  struct Case {
    Column column;
    Rule rule;
    std::string message;
  };
  const std::vector<Case> cases = {
      {float_col({1}),
       {Rule::AllowedInts{"c", {1}}},
       "rule `Discriminant(2)` is not applicable to column `c` of type `Float` (skipped)"},
      {categorical_col({"a"}, {0}),
       {Rule::AllowedStrings{{"a"}, "c"}},
       "rule `Discriminant(3)` is not applicable to column `c` of type `Categorical` (skipped)"},
      {int_col({1}),
       {Rule::AllowedFloats{"c", {1.0}}},
       "rule `Discriminant(1)` is not applicable to column `c` of type `Int` (skipped)"},
      {str_col({"1"}),
       {Rule::InRange{0, 1, "c"}},
       "rule `Discriminant(0)` is not applicable to column `c` of type `Str` (skipped)"},
      {datetime_col({-1}),
       {Rule::NonNegative{"c"}},
       "rule `Discriminant(4)` is not applicable to column `c` of type `DateTime` (skipped)"},
      {bool_col({0}),
       {Rule::Positive{"c"}},
       "rule `Discriminant(5)` is not applicable to column `c` of type `Bool` (skipped)"},
      {adaptive_col({"x"}, {0}),
       {Rule::AllowedStrings{{"y"}, "c"}},
       "rule `Discriminant(3)` is not applicable to column `c` of type `CategoricalAdaptive` "
       "(skipped)"},
  };
  // A mismatch is a Warning that carries no evidence, only the mismatch assumption and one
  // suggested check.
  for (const auto& c : cases) {
    const auto out = run(Frame({{"c", c.column}}), {c.rule});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].code, "E9013");
    EXPECT_EQ(out[0].severity, Severity::Warning);
    EXPECT_EQ(out[0].message, c.message);
    EXPECT_EQ(out[0].column, "c");
    EXPECT_EQ(out[0].sample_size, 1u);
    EXPECT_TRUE(out[0].evidence.empty());
    EXPECT_EQ(out[0].assumptions, std::vector<std::string>{"rule-column type mismatch"});
    EXPECT_EQ(out[0].suggested_next_checks,
              std::vector<std::string>{"choose a rule appropriate for the column type"});
  }
}

// Two columns share the name "a". Every rule is checked against the first one, the int column, so
// the str column never causes a type mismatch.
TEST(ImpossibleValues, RulesRunInOrderAgainstTheFirstColumnOfTheName) {
  Frame f({{"a", int_col({-1, 5, 200})}, {"a", str_col({"x", "y", "z"})}});
  const auto out = run(f, {Rule{Rule::InRange{0, 100, "a"}}, Rule{Rule::NonNegative{"gone"}},
                           Rule{Rule::NonNegative{"a"}}, Rule{Rule::Positive{"a"}}});
  // The missing column does not stop the run. All four rules report, and their findings keep the
  // rule order.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].code, "E9014");
  EXPECT_EQ(ev_sample(out[0], "sample"), "row0=-1,row2=200");
  EXPECT_EQ(out[1].code, "E9012");
  EXPECT_EQ(out[1].severity, Severity::Error);
  EXPECT_EQ(out[1].message, "impossible-value rule references missing column `gone`");
  EXPECT_EQ(out[1].column, "gone");
  EXPECT_EQ(out[1].sample_size, 0u);
  EXPECT_TRUE(out[1].evidence.empty());
  EXPECT_TRUE(out[1].assumptions.empty());
  EXPECT_EQ(out[1].suggested_next_checks,
            std::vector<std::string>{"correct the rule or the schema"});
  EXPECT_EQ(ev_sample(out[2], "sample"), "row0=-1");
  EXPECT_EQ(ev_sample(out[3], "sample"), "row0=-1");
}

// NaN and both zeros pass NonNegative, and an empty column has nothing to flag, so neither writes
// a finding. A frame with no columns still reports the missing column.
TEST(ImpossibleValues, NoFindingWithoutViolations) {
  EXPECT_TRUE(
      run(Frame({{"c", float_col({kNaN, 0.0, -0.0})}}), {Rule{Rule::NonNegative{"c"}}}).empty());
  EXPECT_TRUE(run(Frame({{"c", int_col({})}}), {Rule{Rule::Positive{"c"}}}).empty());
  EXPECT_EQ(run(Frame(), {Rule{Rule::Positive{"c"}}}).at(0).code, "E9012");
}

}  // namespace
}  // namespace tarvel_osgrim
