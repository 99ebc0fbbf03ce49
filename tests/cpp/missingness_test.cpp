/*
 * Exercises check_missingness through a small harness that builds a CheckContext with a default
 * ValidationConfig and the row count of the first column, then collects the findings. Float
 * columns count NaN as missing, and a null mask for the column adds its in-range indices as a
 * union. Non-float columns are judged only through a mask; without one they get an informational
 * E9002. Mask indices at or past the column length produce an E9006 warning, which comes before
 * the E9001 missingness finding for the same column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the findings in emission order. The row count is taken from the first column only, and
// is zero when there are no columns.
std::vector<ValidationFinding> run_missingness(const std::vector<NamedColumn>& cols,
                                               const NullMaskMap& masks) {
  ValidationConfig config;
  const size_t n_rows = cols.empty() ? 0 : cols.front().second.n_rows();
  CheckContext ctx{cols, config, masks, n_rows};
  std::vector<ValidationFinding> out;
  check_missingness(ctx, out);
  return out;
}

// NaN rows {1, 2} and mask rows {2, 5} overlap at row 2, so the union holds three rows: 1, 2 and
// 5. Row 12 is past the ten rows and is reported separately instead.
TEST(Missingness, FloatNanUnitedWithMaskAndOutOfRange) {
  std::vector<double> v(10, 1.0);
  v[1] = kNaN;
  v[2] = kNaN;
  std::vector<NamedColumn> cols = {{"x", float_col(v)}};
  NullMaskMap masks = {{"x", NullMask::from_indices({2, 5, 12})}};
  auto out = run_missingness(cols, masks);
  // The out-of-bounds finding must come before the missingness finding.
  ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9006", "E9001"}));

  const ValidationFinding& oob = out[0];
  EXPECT_EQ(oob.severity, Severity::Warning);
  // Only index 12 lies outside the range 0..9, so the count is 1.
  EXPECT_EQ(oob.message,
            "null mask for `x` contains 1 out-of-bounds index(es); these will be ignored");
  EXPECT_EQ(oob.column, std::optional<std::string>("x"));
  EXPECT_EQ(oob.sample_size, 10u);
  ASSERT_EQ(oob.evidence.size(), 3u);
  EXPECT_EQ(std::get<FindingEvidence::Count>(oob.evidence[0].v).label, "out_of_bounds_indices");
  EXPECT_EQ(std::get<FindingEvidence::Count>(oob.evidence[0].v).value, 1u);
  EXPECT_EQ(std::get<FindingEvidence::Count>(oob.evidence[1].v).label, "column_length");
  EXPECT_EQ(std::get<FindingEvidence::Count>(oob.evidence[1].v).value, 10u);
  EXPECT_EQ(std::get<FindingEvidence::Sample>(oob.evidence[2].v).label, "sample_oob");
  EXPECT_EQ(std::get<FindingEvidence::Sample>(oob.evidence[2].v).value, "12");
  EXPECT_EQ(oob.assumptions, (std::vector<std::string>{
                                 "out-of-bounds indices indicate a caller bug — mask was built "
                                 "against a different column length"}));
  EXPECT_EQ(oob.suggested_next_checks,
            (std::vector<std::string>{
                "verify the mask is built against the same DataFrame snapshot used for "
                "validation"}));

  const ValidationFinding& miss = out[1];
  EXPECT_EQ(miss.severity, Severity::Warning);
  // 3 of 10 gives a rate of 0.3, which falls in the Warning band. A float column has no "(via null
  // mask)" suffix here even though a mask was supplied.
  EXPECT_EQ(miss.message, "3 of 10 values in `x` are missing");
  EXPECT_EQ(miss.sample_size, 10u);
  ASSERT_EQ(miss.evidence.size(), 2u);
  EXPECT_EQ(std::get<FindingEvidence::Count>(miss.evidence[0].v).label, "n_missing");
  EXPECT_EQ(std::get<FindingEvidence::Count>(miss.evidence[0].v).value, 3u);
  EXPECT_EQ(std::get<FindingEvidence::Ratio>(miss.evidence[1].v).label, "missingness_rate");
  EXPECT_DOUBLE_EQ(std::get<FindingEvidence::Ratio>(miss.evidence[1].v).value, 0.3);
  EXPECT_EQ(miss.assumptions, (std::vector<std::string>{
                                  "NaN values treated as missing",
                                  "user-supplied null mask combined with NaN positions (union)"}));
  EXPECT_EQ(miss.suggested_next_checks,
            (std::vector<std::string>{"inspect a sample of missing rows",
                                      "decide imputation strategy or drop policy"}));
}

// With no mask, a float column with no NaN yields nothing at all, not even an E9002.
TEST(Missingness, FloatWithoutMask) {
  auto clean = run_missingness({{"f", float_col({1.0, 2.0})}}, {});
  EXPECT_TRUE(clean.empty());

  auto out = run_missingness({{"f", float_col({kNaN, 2.0, kNaN, kNaN})}}, {});
  ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9001"}));
  EXPECT_EQ(out[0].message, "3 of 4 values in `f` are missing");
  // 3 of 4 gives a rate of 0.75, which is at or above 0.5 and so is an Error.
  EXPECT_EQ(out[0].severity, Severity::Error);
  EXPECT_EQ(out[0].assumptions, (std::vector<std::string>{"NaN values treated as missing"}));
}

// The band edges are inclusive. A rate of exactly 0.1 is already a Warning and exactly 0.5 is
// already an Error, while 1/11 stays a Notice.
TEST(Missingness, MaskFormSeverityBands) {
  struct Case {
    std::vector<size_t> mask;
    size_t n_rows;
    Severity severity;
  };
  const std::vector<Case> cases = {
      {{0}, 11, Severity::Notice},             // 0.0909...
      {{0}, 10, Severity::Warning},            // exactly 0.1
      {{0, 1, 2, 3}, 10, Severity::Warning},   // 0.4
      {{0, 1, 2, 3, 4}, 10, Severity::Error},  // exactly 0.5
  };
  for (const Case& c : cases) {
    // The column holds n_rows copies of 7. Only the mask decides what is missing.
    std::vector<NamedColumn> cols = {{"n", int_col(std::vector<int64_t>(c.n_rows, 7))}};
    auto out = run_missingness(cols, {{"n", NullMask::from_indices(c.mask)}});
    ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9001"}));
    EXPECT_EQ(out[0].severity, c.severity) << c.mask.size() << "/" << c.n_rows;
  }

  // A masked non-float column reports through the mask. Its message gets a "(via null mask)"
  // suffix and a third evidence item naming the column type.
  auto out = run_missingness({{"n", int_col(std::vector<int64_t>(10, 7))}},
                             {{"n", NullMask::from_indices({0})}});
  const ValidationFinding& f = out.at(0);
  EXPECT_EQ(f.message, "1 of 10 values in `n` are missing (via null mask)");
  ASSERT_EQ(f.evidence.size(), 3u);
  EXPECT_EQ(std::get<FindingEvidence::Count>(f.evidence[0].v).value, 1u);
  EXPECT_DOUBLE_EQ(std::get<FindingEvidence::Ratio>(f.evidence[1].v).value, 0.1);
  EXPECT_EQ(std::get<FindingEvidence::Sample>(f.evidence[2].v).label, "type");
  EXPECT_EQ(std::get<FindingEvidence::Sample>(f.evidence[2].v).value, "Int");
  EXPECT_EQ(f.assumptions,
            (std::vector<std::string>{"missingness derived from caller-supplied NullMask"}));
  EXPECT_EQ(f.suggested_next_checks,
            (std::vector<std::string>{"decide imputation strategy or drop policy"}));
}

// When every mask index is out of range, nothing in range is missing, so no E9001 is emitted.
TEST(Missingness, OutOfRangeOnlyGivesNoMissingFinding) {
  auto out = run_missingness({{"n", int_col(std::vector<int64_t>(10, 1))}},
                             {{"n", NullMask::from_indices({10, 11, 12, 13, 14})}});
  ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9006"}));
  EXPECT_EQ(out[0].message,
            "null mask for `n` contains 5 out-of-bounds index(es); these will be ignored");
  // The sample lists only the first three of the five out-of-range indices, while the message
  // still counts all five.
  EXPECT_EQ(std::get<FindingEvidence::Sample>(out[0].evidence[2].v).value, "10,11,12");
}

// A mask keyed to a name that no column has is not applied to any column. Each non-float column
// therefore gets E9002, and the float column, which has no NaN, gets nothing.
TEST(Missingness, E9002ForEveryNonFloatKindWithoutMask) {
  const std::vector<NamedColumn> cols = {
      {"i", int_col({1, 2})},
      {"s", str_col({"a", "b"})},
      {"b", bool_col({1, 0})},
      {"c", categorical_col({"a"}, {0, 0})},
      {"ca", adaptive_col<uint8_t>({"a"}, {0, 0})},
      {"t", datetime_col({1, 2})},
      {"f", float_col({1.0, 2.0})},
  };
  auto out = run_missingness(cols, {{"elsewhere", NullMask::from_indices({0})}});
  // Six findings for seven columns. The float column at the end adds none, so out[i] lines up with
  // cols[i].
  ASSERT_EQ(out.size(), 6u);
  const std::vector<std::string> kinds = {
      "Int", "Str", "Bool", "Categorical", "CategoricalAdaptive", "DateTime"};
  for (size_t i = 0; i < kinds.size(); ++i) {
    const ValidationFinding& f = out[i];
    EXPECT_EQ(f.code, "E9002");
    EXPECT_EQ(f.severity, Severity::Info);
    EXPECT_EQ(f.column, std::optional<std::string>(cols[i].first));
    EXPECT_EQ(f.message, "column `" + cols[i].first + "` is of type `" + kinds[i] +
                             "`; no null mask supplied so missingness cannot be inferred");
    ASSERT_EQ(f.evidence.size(), 1u);
    EXPECT_EQ(std::get<FindingEvidence::Sample>(f.evidence[0].v).value, kinds[i]);
    // sample_size is the column's row count, which is two here.
    EXPECT_EQ(f.sample_size, 2u);
  }
  EXPECT_EQ(out[0].assumptions,
            (std::vector<std::string>{"Osgrim treats only Float NaN as missing without a null mask",
                                      "supply ValidateOptions.null_masks to mark null rows "
                                      "explicitly"}));
  EXPECT_EQ(out[0].suggested_next_checks,
            (std::vector<std::string>{"if missingness matters here, build a "
                                      "NullMask::from_indices(...) for this column"}));
}

// A mask on a zero-row column has every index out of range. The column therefore gets E9006, and
// it gets neither E9001 nor E9002 because a mask was supplied.
TEST(Missingness, ZeroRowColumns) {
  // E9002 does not depend on the row count; a zero-row mask column only reports its indices.
  auto out = run_missingness({{"s", str_col({})}, {"f", float_col({})}}, {});
  // The zero-row float column has no NaN and contributes nothing.
  ASSERT_EQ(codes_of(out), (std::vector<std::string>{"E9002"}));
  EXPECT_EQ(out[0].sample_size, 0u);

  auto masked = run_missingness({{"s", str_col({})}}, {{"s", NullMask::from_indices({0})}});
  ASSERT_EQ(codes_of(masked), (std::vector<std::string>{"E9006"}));
}

}  // namespace
}  // namespace tarvel_osgrim
