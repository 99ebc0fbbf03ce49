// Distinct and top counts that stop at a cap, and the near-constant check that relies on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using namespace tarvel_osgrim::testing;

TEST(BoundedDistinct, EqualsTheFullCountsBelowTheCap) {
  struct Case {
    const char* name;
    Column column;
  } cases[] = {
      {"ints", int_col({5, -1, 5, 7, 7, 7, -1, 0})},
      {"floats with NaN and signed zeros",
       float_col({0.0, -0.0, std::nan(""), -std::nan(""), 1.5, 1.5})},
      {"texts", str_col({"a", "", "b", "a", "a ", ""})},
      {"bools", bool_col({1, 0, 1})},
      {"categorical codes", categorical_col({"x", "y", "z"}, {0, 2, 2, 0, 7})},
      {"adaptive dictionary", adaptive_col<uint8_t>({"p", "q", "r"}, {0, 0})},
      {"date-times", datetime_col({3, 3, 4})},
      {"empty", str_col({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t full = distinct_count(c.column);
    for (size_t cap : {size_t{0}, size_t{1}, full, full + 1, full + 2, SIZE_MAX}) {
      const auto t = value_tally_below(c.column, cap);
      ASSERT_EQ(t.has_value(), full < cap) << "cap " << cap;
      if (!t) continue;
      EXPECT_EQ(t->distinct, full);
      EXPECT_EQ(t->top, top_value_freq(c.column));
    }
    // The variant that hands back full tallies made on the way: present below the cap, and
    // when present past it, still the full counts.
    for (size_t cap : {size_t{0}, size_t{1}, full, full + 1, SIZE_MAX}) {
      const auto t = value_tally_within(c.column, cap);
      if (full < cap) ASSERT_TRUE(t.has_value()) << "cap " << cap;
      if (!t) continue;
      EXPECT_EQ(t->distinct, full) << "cap " << cap;
      EXPECT_EQ(t->top, top_value_freq(c.column)) << "cap " << cap;
    }
  }
}

// Past the cap, columns counted densely in full keep their tally; hashed ones stop early.
TEST(BoundedDistinct, WithinKeepsTalliesCountedInFull) {
  std::vector<int64_t> ids(100);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int64_t>(i);
  ids[99] = 0;
  std::vector<double> reals(ids.begin(), ids.end());
  for (double& r : reals) r += 0.5;
  std::vector<uint32_t> codes(ids.size());
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint32_t>(i % 40);
  struct Case {
    const char* name;
    Column column;
    bool kept;
    size_t distinct;
    uint64_t top;
  } cases[] = {
      {"narrow integer range", int_col(ids), true, 99, 2},
      {"narrow date-time range", datetime_col(ids), true, 99, 2},
      {"categorical codes", categorical_col(std::vector<std::string>(40, "v"), codes), true, 40, 3},
      {"floats", float_col(reals), false, 0, 0},
      {"wide integer range", int_col({0, int64_t{1} << 40, 7, 7, 9, 11}), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = value_tally_within(c.column, 3);
    ASSERT_EQ(t.has_value(), c.kept);
    EXPECT_FALSE(value_tally_below(c.column, 3).has_value());
    if (!t) continue;
    EXPECT_EQ(t->distinct, c.distinct);
    EXPECT_EQ(t->top, c.top);
  }
}

// 1,000 rows at threshold 0.99: with d distinct values the top one holds at most 1001 - d
// rows, so counting may stop at 12 distinct values but must see the 11 of a column whose top
// value holds exactly 990 rows.
TEST(BoundedDistinct, NearConstantAtTheBoundary) {
  struct Case {
    const char* name;
    size_t distinct;
    bool near_constant;
  } cases[] = {{"top share exactly at the threshold", 11, true},
               {"one distinct value more", 12, false},
               {"two distinct values", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> values(1000, 0);
    for (size_t k = 1; k < c.distinct; ++k) values[k * 50] = static_cast<int64_t>(k);
    std::vector<NamedColumn> columns;
    columns.emplace_back("c", int_col(values));
    std::vector<std::string> texts;
    for (int64_t v : values) texts.push_back(std::to_string(v));
    columns.emplace_back("s", str_col(std::move(texts)));
    columns.emplace_back("f", float_col(std::vector<double>(values.begin(), values.end())));
    ValidationConfig config;
    const NullMaskMap masks;
    const CheckContext ctx{columns, config, masks, values.size()};
    std::vector<ValidationFinding> out;
    check_constant_columns(ctx, out);
    EXPECT_EQ(with_code(out, "E9011").size(), c.near_constant ? 3u : 0u);
    for (const ValidationFinding* f : with_code(out, "E9011")) {
      const auto& distinct = std::get<FindingEvidence::Count>(f->evidence[1].v);
      EXPECT_EQ(distinct.label, "distinct");
      EXPECT_EQ(distinct.value, c.distinct);
    }
  }
}

}  // namespace
}  // namespace tarvel_osgrim
