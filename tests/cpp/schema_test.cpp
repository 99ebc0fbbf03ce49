/*
 * Tests check_schema, which compares a frame's columns with an expected list of names and kind
 * names. A missing column gives E9020, a wrong kind gives E9021, and an unexpected column gives
 * E9022, which is an error when the schema is strict and a notice otherwise. Findings are compared
 * as code:column:severity strings, so their order is part of what is checked. One test pins the
 * full texts and evidence of each finding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

// check_schema appends to the vector it is given rather than returning one, so each run starts
// from an empty vector.
std::vector<ValidationFinding> run(const Frame& f, const ExpectedSchema& schema) {
  std::vector<ValidationFinding> out;
  check_schema(f.ctx(), schema, out);
  return out;
}

// A finding with no column prints as empty text between the colons.
std::vector<std::string> codes_and_columns(const std::vector<ValidationFinding>& out) {
  std::vector<std::string> v;
  for (const auto& f : out) {
    v.push_back(std::string(f.code) + ":" + f.column.value_or("") + ":" +
                std::string(severity_name(f.severity)));
  }
  return v;
}

TEST(Schema, MissingMismatchedAndExtraColumns) {
  Frame f({{"a", str_col({"x", "y"})}, {"c", int_col({1, 2})}});
  // The frame and schema stay the same across both passes; only the extra column's severity
  // follows the strict flag.
  for (bool strict : {false, true}) {
    // The schema calls a Int though the frame holds strings, names b, which the frame lacks, and
    // omits c.
    const auto out = run(f, {{{"a", "Int"}, {"b", "Float"}}, strict});
    const std::string extra = strict ? "E9022:c:error" : "E9022:c:notice";
    ASSERT_EQ(codes_and_columns(out),
              (std::vector<std::string>{"E9021:a:error", "E9020:b:error", extra}));

    EXPECT_EQ(out[0].message, "column `a` has type `Str`, expected `Int`");
    EXPECT_EQ(ev_sample(out[0], "actual_type"), "Str");
    EXPECT_EQ(ev_sample(out[0], "expected_type"), "Int");
    EXPECT_EQ(evidence_shape(out[0]),
              (std::vector<std::string>{"sample:actual_type", "sample:expected_type"}));
    EXPECT_EQ(out[0].assumptions,
              std::vector<std::string>{"type mismatch likely from upstream serialisation drift"});
    EXPECT_EQ(out[0].suggested_next_checks,
              std::vector<std::string>{"align the upstream schema or update the expected schema"});

    EXPECT_EQ(out[1].message, "expected column `b` is missing");
    EXPECT_EQ(evidence_shape(out[1]), std::vector<std::string>{"sample:expected_type"});
    EXPECT_EQ(ev_sample(out[1], "expected_type"), "Float");
    EXPECT_TRUE(out[1].assumptions.empty());
    EXPECT_EQ(out[1].suggested_next_checks,
              std::vector<std::string>{"check ingest path; ensure schema is enforced upstream"});

    EXPECT_EQ(out[2].message, "column `c` is not in the expected schema");
    EXPECT_TRUE(out[2].evidence.empty());
    EXPECT_EQ(
        out[2].assumptions,
        std::vector<std::string>{"strict_extra controls whether this is an error or a notice"});
    EXPECT_EQ(out[2].suggested_next_checks,
              std::vector<std::string>{"either widen the schema or drop the column"});
    // sample_size is the frame's row count on every finding, including the one for the missing
    // column.
    for (const auto& d : out) EXPECT_EQ(d.sample_size, 2u);
  }
}

TEST(Schema, OrderAndNameRules) {
  struct Case {
    const char* what;
    std::vector<NamedColumn> columns;
    ExpectedSchema schema;
    std::vector<std::string> expect;
  };
  const std::vector<Case> cases = {
      {"extras in name order",
       {{"z", int_col({})}, {"a", int_col({})}},
       {},
       {"E9022:a:notice", "E9022:z:notice"}},
      {"repeated name reported once",
       {{"a", int_col({})}, {"a", int_col({})}},
       {},
       {"E9022:a:notice"}},
      {"later column of a name decides its kind",
       {{"a", int_col({})}, {"a", float_col({})}},
       {{{"a", "Float"}}, false},
       {}},
      {"kind names are case-sensitive",
       {{"a", float_col({})}},
       {{{"a", "float"}}, false},
       {"E9021:a:error"}},
      {"every kind name matches itself",
       {{"i", int_col({})},
        {"f", float_col({})},
        {"s", str_col({})},
        {"b", bool_col({})},
        {"c", categorical_col({}, {})},
        {"ca", adaptive_col({}, {})},
        {"d", datetime_col({})}},
       {{{"i", "Int"},
         {"f", "Float"},
         {"s", "Str"},
         {"b", "Bool"},
         {"c", "Categorical"},
         {"ca", "CategoricalAdaptive"},
         {"d", "DateTime"}},
        true},
       {}},
      {"expected columns in name order on an empty frame",
       {},
       {{{"b", "Int"}, {"a", "Int"}}, true},
       {"E9020:a:error", "E9020:b:error"}},
  };
  // Each case builds a fresh frame; an empty expected list means no findings at all.
  for (const auto& c : cases) {
    EXPECT_EQ(codes_and_columns(run(Frame(c.columns), c.schema)), c.expect) << c.what;
  }
  // With no rows, a missing column still yields its finding, and that finding's sample_size is 0.
  const auto empty = run(Frame(), {{{"a", "Int"}}, false});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].sample_size, 0u);
}

}  // namespace
}  // namespace tarvel_osgrim
