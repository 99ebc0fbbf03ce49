/*
 * Tests the validation driver through api::validate, which builds a full report of input summary,
 * assumptions, per-column beliefs and findings, and through validate_dataframe, which returns only
 * the findings list. Cases derive missing fractions from NaNs, caller null masks and detected
 * sentinels, and derive distinct, constant and near-constant flags from value counts. Findings
 * must follow the step order that step_of assigns to each code, be split among column beliefs
 * without loss, and be identical on repeated runs. Frames come from the shared fixture builders,
 * and options are set per case before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/api.h"
#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a frame; a rejected set of columns marks the test failed without stopping it.
DataFrame frame(std::vector<NamedColumn> cols) {
  auto r = DataFrame::from_columns(std::move(cols));
  EXPECT_TRUE(r.ok());
  return std::move(r).value();
}

// The three assumption texts every report must carry, compared as an ordered list.
const std::vector<std::string> kAssumptions = {
    "NaN treated as missing for Float columns; other types report a limitation",
    "missingness, drift, and belief use deterministic Kahan summation",
    "duplicate detection is byte-canonical"};

// Defaults: near-constant threshold 0.99, high-cardinality ratio 0.5, five examples, sentinel
// detection on, lineage off, and no sentinels, rules, key, schema or masks.
TEST(ValidateDriver, OptionDefaults) {
  const ValidateOptions o("label");
  EXPECT_EQ(o.dataset_label, "label");
  EXPECT_TRUE(o.config.additional_sentinels.empty());
  EXPECT_EQ(o.config.near_constant_threshold, 0.99);
  EXPECT_EQ(o.config.high_cardinality_ratio, 0.5);
  EXPECT_EQ(o.config.max_examples, 5u);
  EXPECT_TRUE(o.config.auto_detect_sentinels);
  EXPECT_FALSE(o.config.enable_per_value_lineage);
  EXPECT_TRUE(o.impossible_value_rules.empty());
  EXPECT_FALSE(o.key_column.has_value());
  EXPECT_FALSE(o.expected_schema.has_value());
  EXPECT_TRUE(o.null_masks.empty());
}

TEST(ValidateDriver, EmptyFrame) {
  ValidateOptions options("empty");
  OsgrimReport r = api::validate(DataFrame{}, options);
  EXPECT_EQ(r.input.dataset_label, "empty");
  EXPECT_EQ(r.input.n_rows, 0u);
  EXPECT_EQ(r.input.n_cols, 0u);
  EXPECT_TRUE(r.input.column_types.empty());
  EXPECT_TRUE(r.column_beliefs.empty());
  EXPECT_TRUE(r.findings.empty());
  EXPECT_EQ(r.assumptions, kAssumptions);
  EXPECT_FALSE(r.value_lineage.has_value());

  // With no columns the finding-only entry point returns nothing at all.
  EXPECT_TRUE(validate_dataframe({}, ValidationConfig{}, {}, nullptr, std::nullopt, {}).empty());
}

TEST(ValidateDriver, MissingFractionPerColumn) {
  struct Case {
    const char* name;
    Column column;
    std::vector<size_t> mask;  // empty: no caller mask
    bool auto_detect;
    double missing_fraction;
  };
  std::vector<std::string> na_text(10, "v");
  na_text[3] = "NA";
  na_text[8] = "NA";
  // Float: NaN rows 1 and 3 plus mask {3, 7}, where 3 repeats and 7 is ignored, give 2/5 = 0.4.
  // Int mask {0, 4} keeps only row 0: 1/4. Str "NA" rows 3 and 8 give 2/10 when detection is on
  // and 0 when off; adding mask {3, 4} gives rows {3, 4, 8}, so 0.3. Zero rows give 0.0.
  const std::vector<Case> cases = {
      // NaN row 3 is also masked and counts once; index 7 lies past the end.
      {"float nan and mask", float_col({1, kNaN, 2, kNaN, 3}), {3, 7}, true, 0.4},
      {"int mask with out-of-range", int_col({1, 2, 3, 4}), {0, 4}, true, 0.25},
      {"str sentinels detected", str_col(na_text), {}, true, 0.2},
      {"str sentinels ignored", str_col(na_text), {}, false, 0.0},
      {"str sentinel and mask overlap", str_col(na_text), {3, 4}, true, 0.3},
      {"categorical mask", categorical_col({"a"}, {0, 0, 0, 0}), {2}, true, 0.25},
      {"adaptive mask", adaptive_col<uint16_t>({"a", "b"}, {0, 1}), {1}, true, 0.5},
      {"datetime no mask", datetime_col({1, 2}), {}, true, 0.0},
      {"zero rows", float_col({}), {}, true, 0.0},
  };
  for (const Case& c : cases) {
    ValidateOptions options;
    options.config.auto_detect_sentinels = c.auto_detect;
    // Masks are keyed by column name; an empty case mask adds no entry.
    if (!c.mask.empty()) options.null_masks["c"] = NullMask::from_indices(c.mask);
    OsgrimReport r = api::validate(frame({{"c", c.column}}), options);
    ASSERT_EQ(r.column_beliefs.count("c"), 1u) << c.name;
    EXPECT_DOUBLE_EQ(r.column_beliefs.at("c").missing_fraction, c.missing_fraction) << c.name;
  }
}

TEST(ValidateDriver, ConstantAndNearConstantBeliefs) {
  struct Case {
    const char* name;
    Column column;
    size_t distinct;
    bool constant;
    bool near_constant;
  };
  std::vector<int64_t> ninety_nine(100, 4);
  ninety_nine[0] = 5;
  std::vector<int64_t> ninety_eight = ninety_nine;
  ninety_eight[1] = 6;
  // 99 of 100 rows equal to 4 reach the default 0.99 share, 98 of 100 do not. With zero rows a
  // column is constant but not near constant. Adaptive columns count all three dictionary entries
  // as distinct though only "b" occurs, and categorical twin levels with the same text still count
  // as two.
  const std::vector<Case> cases = {
      {"single value", str_col({"k", "k", "k"}), 1, true, true},
      {"99 of 100 reach the threshold", int_col(ninety_nine), 2, false, true},
      {"98 of 100 do not", int_col(ninety_eight), 3, false, false},
      {"zero rows", str_col({}), 0, true, false},
      // Counting looks at every row: NaN is a value like any other.
      {"all nan", float_col({kNaN, kNaN}), 1, true, true},
      {"adaptive unused entries", adaptive_col<uint8_t>({"a", "b", "c"}, {1, 1}), 3, false, true},
      {"categorical twin levels", categorical_col({"a", "a"}, {0, 1}), 2, false, false},
  };
  for (const Case& c : cases) {
    OsgrimReport r = api::validate(frame({{"c", c.column}}), ValidateOptions{});
    const ColumnBeliefReport& b = r.column_beliefs.at("c");
    EXPECT_EQ(b.column, "c") << c.name;
    EXPECT_EQ(b.n_distinct_values, c.distinct) << c.name;
    EXPECT_EQ(b.is_constant, c.constant) << c.name;
    EXPECT_EQ(b.is_near_constant, c.near_constant) << c.name;
  }
}

// Beliefs take counts the checks already made; each column must get its own, whichever check
// counted it in full, stopped early or did not count it at all.
TEST(ValidateDriver, BeliefsReadEachColumnsOwnCounts) {
  constexpr size_t n = 40;
  std::vector<std::string> ids, halves, modes(n, "x");
  std::vector<int64_t> seq;
  std::vector<double> fs;
  for (size_t i = 0; i < n; ++i) {
    ids.push_back("r" + std::to_string(i));
    halves.push_back(i % 2 ? "a" : "b");
    seq.push_back(static_cast<int64_t>(i));
    fs.push_back(i < 2 ? kNaN : static_cast<double>(i));
  }
  modes[7] = "y";
  modes[9] = "NA";  // a sentinel: masked, and still a value of its own for counting
  ValidateOptions options;
  // A 0.9 threshold makes mode near constant (38 of 40 rows are "x", 0.95) while half (0.5) stays
  // below.
  options.config.near_constant_threshold = 0.9;
  options.null_masks["half"] = NullMask::from_indices({3, 45});
  options.null_masks["f"] = NullMask::from_indices({1, 2});
  OsgrimReport r = api::validate(frame({{"id", str_col(ids)},
                                        {"seq", int_col(seq)},
                                        {"half", str_col(halves)},
                                        {"mode", str_col(modes)},
                                        {"f", float_col(fs)},
                                        {"flag", bool_col(std::vector<uint8_t>(n, 1))}}),
                                 options);
  struct Expected {
    const char* column;
    size_t distinct;
    bool constant;
    bool near_constant;
    double missing_fraction;
  };
  // half: mask row 3 counts and 45 is past the end, so 1/40. mode: "NA" is masked, 1/40, yet is
  // one of 3 distinct values. f: NaN rows 0 and 1 plus mask {1, 2} give rows {0, 1, 2}, 3/40, and
  // the two NaNs count as one value beside 38 numbers, 39 distinct.
  const std::vector<Expected> expected = {
      {"id", 40, false, false, 0.0},     {"seq", 40, false, false, 0.0},
      {"half", 2, false, false, 0.025},  {"mode", 3, false, true, 0.025},
      {"f", 39, false, false, 3.0 / 40}, {"flag", 1, true, true, 0.0},
  };
  for (const Expected& e : expected) {
    ASSERT_EQ(r.column_beliefs.count(e.column), 1u) << e.column;
    const ColumnBeliefReport& b = r.column_beliefs.at(e.column);
    EXPECT_EQ(b.n_distinct_values, e.distinct) << e.column;
    EXPECT_EQ(b.is_constant, e.constant) << e.column;
    EXPECT_EQ(b.is_near_constant, e.near_constant) << e.column;
    EXPECT_DOUBLE_EQ(b.missing_fraction, e.missing_fraction) << e.column;
  }
}

TEST(ValidateDriver, SummaryAndBeliefFindings) {
  ValidateOptions options("train");
  // The mask for a name that is not a column adds no belief: six columns, six beliefs.
  options.null_masks["f"] = NullMask::from_indices({3, 7});
  options.null_masks["not_a_column"] = NullMask::from_indices({0});
  OsgrimReport r = api::validate(frame({{"f", float_col({1, kNaN, 2, kNaN, 3})},
                                        {"s", str_col({"NA", "a", "b", "c", "d"})},
                                        {"cat", categorical_col({"x", "y"}, {0, 1, 0, 1, 0})},
                                        {"ad", adaptive_col<uint32_t>({"p"}, {0, 0, 0, 0, 0})},
                                        {"t", datetime_col({1, 2, 3, 4, 5})},
                                        {"b", bool_col({1, 0, 1, 0, 1})}}),
                                 options);

  EXPECT_EQ(r.input.dataset_label, "train");
  EXPECT_EQ(r.input.n_rows, 5u);
  EXPECT_EQ(r.input.n_cols, 6u);
  // column_types is keyed by name, so it is ordered by name, not by column position.
  EXPECT_EQ(r.input.column_types, (std::map<std::string, std::string>{{"ad", "CategoricalAdaptive"},
                                                                      {"b", "Bool"},
                                                                      {"cat", "Categorical"},
                                                                      {"f", "Float"},
                                                                      {"s", "Str"},
                                                                      {"t", "DateTime"}}));
  EXPECT_EQ(r.assumptions, kAssumptions);
  EXPECT_EQ(r.column_beliefs.size(), 6u);

  // Sentinel findings are reported once even though the driver detects them twice.
  EXPECT_EQ(with_code(r.findings, "E9008").size(), 1u);
  // Each belief holds exactly its column's findings, in canonical order.
  EXPECT_EQ(codes_of(r.column_beliefs.at("f").findings),
            (std::vector<std::string>{"E9001", "E9006"}));
  // In canonical order the sentinel finding comes before E9001 for s; its one "NA" in five rows
  // gives 0.2.
  EXPECT_EQ(codes_of(r.column_beliefs.at("s").findings),
            (std::vector<std::string>{"E9008", "E9001"}));
  // Every finding held by a belief names that belief's column, and no adjacent pair is out of
  // canonical order.
  for (const auto& [name, belief] : r.column_beliefs) {
    for (const ValidationFinding& f : belief.findings) EXPECT_EQ(f.column, name);
    for (size_t i = 1; i < belief.findings.size(); ++i) {
      EXPECT_FALSE(canonical_less(belief.findings[i], belief.findings[i - 1])) << name;
    }
  }
  size_t in_beliefs = 0;
  for (const auto& [name, belief] : r.column_beliefs) in_beliefs += belief.findings.size();
  size_t with_column = 0;
  for (const ValidationFinding& f : r.findings) with_column += f.column.has_value() ? 1 : 0;
  // The number of findings that name a column equals the number held across all beliefs.
  EXPECT_EQ(in_beliefs, with_column);
  EXPECT_DOUBLE_EQ(r.column_beliefs.at("s").missing_fraction, 0.2);
}

TEST(ValidateDriver, FindingsStartWithSentinelsThenMissingness) {
  std::vector<NamedColumn> cols = {{"n", int_col({1, 2, 3})}, {"s", str_col({"a", "", "b"})}};
  auto findings = validate_dataframe(cols, ValidationConfig{}, {}, nullptr, std::nullopt, {});
  ASSERT_GE(findings.size(), 3u);
  // The sentinel column gets its mask from detection, so mask-form E9001 instead of E9002.
  EXPECT_EQ(findings[0].code, "E9008");
  // The Int column has no mask and no NaN representation, so it gets the E9002 limitation.
  EXPECT_EQ(findings[1].code, "E9002");
  EXPECT_EQ(findings[1].column, std::optional<std::string>("n"));
  EXPECT_EQ(findings[2].code, "E9001");
  // The empty text in s is detected as a sentinel, masking 1 of 3 rows.
  EXPECT_EQ(findings[2].message, "1 of 3 values in `s` are missing (via null mask)");
}

TEST(ValidateDriver, SameNameColumnsKeepTheLaterBelief) {
  OsgrimReport r =
      api::validate(frame({{"c", str_col({"a", "b"})}, {"c", int_col({1, 1})}}), ValidateOptions{});
  EXPECT_EQ(r.input.n_cols, 2u);
  EXPECT_EQ(r.input.column_types, (std::map<std::string, std::string>{{"c", "Int"}}));
  ASSERT_EQ(r.column_beliefs.size(), 1u);
  EXPECT_EQ(r.column_beliefs.at("c").n_distinct_values, 1u);
}

TEST(ValidateDriver, LineageSwitchAndDeterminism) {
  DataFrame df = frame({{"x", float_col({1, 2, kNaN})}, {"n", int_col({3, 3, 4})}});
  ValidateOptions off;
  ValidateOptions on;
  on.config.enable_per_value_lineage = true;
  OsgrimReport a = api::validate(df, off);
  OsgrimReport b = api::validate(df, off);
  OsgrimReport c = api::validate(df, on);

  EXPECT_FALSE(a.value_lineage.has_value());
  ASSERT_TRUE(c.value_lineage.has_value());
  EXPECT_TRUE(c.value_lineage->empty());  // numeric columns only

  // Lineage never enters the run id; repeated runs agree field by field.
  EXPECT_EQ(a.run_id, c.run_id);
  EXPECT_EQ(a.run_id, b.run_id);
  ASSERT_EQ(a.findings.size(), b.findings.size());
  // Finding ids, not only codes, must match across the two runs without lineage.
  for (size_t i = 0; i < a.findings.size(); ++i) EXPECT_EQ(a.findings[i].id, b.findings[i].id);
  for (const auto& [name, belief] : a.column_beliefs) {
    const ColumnBeliefReport& other = b.column_beliefs.at(name);
    EXPECT_EQ(belief.missing_fraction, other.missing_fraction);
    EXPECT_EQ(belief.n_distinct_values, other.n_distinct_values);
    EXPECT_EQ(belief.findings.size(), other.findings.size());
  }
}

// Step of the check sequence that emits each code.
int step_of(std::string_view code) {
  // Several codes share a step, so the order of findings within a step is not checked; an unknown
  // code maps to -1 and fails the test.
  static const std::map<std::string_view, int> kSteps = {
      {"E9008", 1},  {"E9006", 3},  {"E9001", 3},  {"E9002", 3},  {"E9003", 4},  {"E9005", 5},
      {"E9004", 5},  {"E9010", 6},  {"E9011", 6},  {"E9012", 7},  {"E9013", 7},  {"E9014", 7},
      {"E9015", 8},  {"E9040", 9},  {"E9041", 9},  {"E9007", 10}, {"E9016", 11}, {"E9017", 11},
      {"E9080", 11}, {"E9081", 11}, {"E9082", 11}, {"E9083", 11}, {"E9084", 11}, {"E9085", 11},
      {"E9086", 11}, {"E9023", 12}, {"E9090", 13}, {"E9091", 13}, {"E9092", 13}, {"E9093", 13},
      {"E9024", 14}, {"E9020", 15}, {"E9021", 15}, {"E9022", 15}};
  auto it = kSteps.find(code);
  return it == kSteps.end() ? -1 : it->second;
}

TEST(ValidateDriver, ChecksRunInSequenceOrder) {
  const size_t n = 40;
  std::vector<std::string> text;
  std::vector<std::string> mail;
  std::vector<int64_t> key;
  std::vector<double> f;
  for (size_t i = 0; i < n; ++i) {
    text.push_back(i == 0 ? "NA" : "t" + std::to_string(i % 7));
    mail.push_back("user" + std::to_string(i) + "@example.com");
    key.push_back(static_cast<int64_t>(i % 20));
    f.push_back(i == 3 ? kNaN : static_cast<double>(i));
  }
  // s starts with the sentinel "NA", k repeats each value twice over 40 rows, const holds one
  // value, and f has a NaN at row 3 and values up to 39, beyond the rule's range of 0 to 10.
  std::vector<NamedColumn> cols = {{"s", str_col(text)},
                                   {"mail", str_col(mail)},
                                   {"k", int_col(key)},
                                   {"const", int_col(std::vector<int64_t>(n, 5))},
                                   {"f", float_col(f)}};
  // The second rule names a column that does not exist; the schema also lists an absent column.
  std::vector<ImpossibleValueRule> rules = {{ImpossibleValueRule::InRange{0.0, 10.0, "f"}},
                                            {ImpossibleValueRule::NonNegative{"nope"}}};
  ExpectedSchema schema;
  schema.columns = {{"absent", "Int"}, {"f", "Float"}};
  auto findings = validate_dataframe(cols, ValidationConfig{}, rules, &schema,
                                     std::optional<std::string>("k"), {});

  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].code, "E9008");
  // last only grows, so every finding must belong to a step no earlier than the latest step
  // already seen.
  int last = 0;
  for (const ValidationFinding& f : findings) {
    const int step = step_of(f.code);
    EXPECT_NE(step, -1) << f.code;
    EXPECT_GE(step, last) << f.code << " after a finding of step " << last;
    last = std::max(last, step);
  }
  // These codes must appear, so the order check above covers more than the first steps.
  for (const char* code : {"E9001", "E9004", "E9010", "E9012", "E9020"}) {
    EXPECT_FALSE(with_code(findings, code).empty()) << code;
  }
  // Without a key column or schema those steps stay silent.
  auto plain = validate_dataframe(cols, ValidationConfig{}, {}, nullptr, std::nullopt, {});
  for (const char* code : {"E9004", "E9005", "E9020", "E9021", "E9022"}) {
    EXPECT_TRUE(with_code(plain, code).empty()) << code;
  }
}

TEST(ValidateDriver, RowCountGuardsOfTheSequence) {
  struct Case {
    size_t rows;
    bool label_encoding;  // E9023 needs at least 30 rows
  };
  // Codes 1 to 5 repeat; 29 rows must give no E9023 and 30 rows exactly one.
  for (const Case& c : std::vector<Case>{{29, false}, {30, true}}) {
    std::vector<int64_t> codes;
    for (size_t i = 0; i < c.rows; ++i) codes.push_back(static_cast<int64_t>(i % 5) + 1);
    std::vector<NamedColumn> cols = {{"c", int_col(codes)}};
    auto findings = validate_dataframe(cols, ValidationConfig{}, {}, nullptr, std::nullopt, {});
    EXPECT_EQ(with_code(findings, "E9023").size(), c.label_encoding ? 1u : 0u) << c.rows;
  }
  // Zero rows: no duplicate-row finding, only the missingness limitation.
  std::vector<NamedColumn> empty = {{"s", str_col({})}};
  // A Str column with zero rows yields only E9002.
  EXPECT_EQ(codes_of(validate_dataframe(empty, ValidationConfig{}, {}, nullptr, std::nullopt, {})),
            (std::vector<std::string>{"E9002"}));
}

TEST(ValidateDriver, FindingsOnAbsentColumnsStayOutOfBeliefs) {
  ValidateOptions options;
  options.key_column = "id";
  options.expected_schema = ExpectedSchema{{{"gone", "Str"}, {"n", "Int"}}, false};
  // The key column "id" and the schema's "gone" are absent from the frame; their findings appear
  // in the report, but only the real column "n" gets a belief.
  OsgrimReport r = api::validate(frame({{"n", int_col({1, 2, 3})}}), options);
  ASSERT_EQ(with_code(r.findings, "E9005").size(), 1u);
  ASSERT_EQ(with_code(r.findings, "E9020").size(), 1u);
  EXPECT_EQ(r.column_beliefs.size(), 1u);
  EXPECT_EQ(r.column_beliefs.count("id"), 0u);
  EXPECT_EQ(r.column_beliefs.count("gone"), 0u);
  for (const ValidationFinding& f : r.column_beliefs.at("n").findings) {
    EXPECT_EQ(f.column, std::optional<std::string>("n"));
  }
}

}  // namespace
}  // namespace tarvel_osgrim
