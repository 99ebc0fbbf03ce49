/*
 * Tests build_per_value_lineage, which maps each (column, value) key to a PerValueLineage listing
 * the fold stages that change a value or merge it with others, plus sentinel, low-count and
 * distinct-cap markers. `describe` turns an entry's stages into one string, so each test can
 * compare a whole lineage against a literal. `expect_column` walks the map in its own key order
 * and checks one column's entries against an ordered list. Other tests cover the
 * stage_if_meaningful helper, the config switches, and how api::validate attaches the map only
 * when lineage is enabled.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel/api.h"
#include "tarvel/value_lineage.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using testing::adaptive_col;
using testing::categorical_col;
using testing::str_col;

// One line per stage: the transform with its payload, "->" after, and {collisions}.
std::string describe(const PerValueLineage& entry) {
  // Stages are joined by "; ", and each prints as transform, optional "->after" and optional
  // "{collisions}". For example, a Lowercase stage with after "usa" and collisions {"USA"} prints
  // "Lowercase->usa{USA}".
  std::string out;
  for (const LineageStage& s : entry.stages) {
    if (!out.empty()) out += "; ";
    // Any alternative not matched by an earlier branch falls into the last one, which reads
    // n_distinct and cap, so that branch only compiles for types that have those fields.
    std::visit(
        [&](const auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, ValueTransform::SentinelToken>) {
            out += "SentinelToken(" + t.token + ")";
          } else if constexpr (std::is_same_v<T, ValueTransform::Lowercase>) {
            out += "Lowercase";
          } else if constexpr (std::is_same_v<T, ValueTransform::WhitespacePunct>) {
            out += "WhitespacePunct(" + t.punctuation + ")";
          } else if constexpr (std::is_same_v<T, ValueTransform::CombiningMarks>) {
            out += "CombiningMarks";
          } else if constexpr (std::is_same_v<T, ValueTransform::LowCount>) {
            out += "LowCount(" + std::to_string(t.count) + "," + std::to_string(t.threshold) + ")";
          } else {
            out += "DistinctCapExceeded(" + std::to_string(t.n_distinct) + "," +
                   std::to_string(t.cap) + ")";
          }
        },
        s.transform.v);
    // `after` is optional; in the expectations below, SentinelToken and LowCount stages carry none
    // and print only their transform text.
    if (s.after) out += "->" + *s.after;
    // Collisions are printed comma-separated in the container's iteration order, with no separator
    // before the first.
    if (!s.collisions.empty()) {
      out += "{";
      bool first = true;
      for (const std::string& c : s.collisions) {
        out += (first ? "" : ",") + c;
        first = false;
      }
      out += "}";
    }
  }
  return out;
}

std::vector<std::string> repeat(const std::string& v, int n) {
  return std::vector<std::string>(static_cast<size_t>(n), v);
}

// Parts are appended in argument order, so a test controls both the row order and each value's
// count.
std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Expect {
  const char* value;
  const char* stages;
};

// The whole map is scanned and other columns are skipped, so `want` must list values in the map's
// own order within the column (for example "USA" before "usa"). ASSERT_LT stops the check before
// indexing past `want` when the map has extra values, and the final EXPECT_EQ catches missing
// ones.
void expect_column(const ValueLineageMap& map, const std::string& column,
                   std::vector<Expect> want) {
  size_t seen = 0;
  for (const auto& [key, entry] : map) {
    if (key.first != column) continue;
    ASSERT_LT(seen, want.size()) << "unexpected value " << key.second;
    EXPECT_EQ(key.second, want[seen].value);
    EXPECT_EQ(entry.column, column);
    EXPECT_EQ(entry.value, key.second);
    EXPECT_EQ(describe(entry), want[seen].stages) << key.second;
    ++seen;
  }
  EXPECT_EQ(seen, want.size());
}

// Builds a single string column named "c" and runs the builder with its default config.
ValueLineageMap build(std::vector<std::string> values) {
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", str_col(std::move(values)));
  return build_per_value_lineage(cols);
}

// Lowercasing merges the six "USA" and the one "usa" into "usa", so each entry names the other as
// its collision. "usa" occurs once, below the threshold of 5, so it also gets LowCount(1,5); "USA"
// with 6 rows does not.
TEST(PerValueLineage, CaseVariantsAndRareValue) {
  auto map = build(concat({repeat("USA", 6), {"usa"}}));
  expect_column(map, "c",
                {{"USA", "Lowercase->usa{usa}; WhitespacePunct(.,!?;:)->usa{usa}"},
                 {"usa", "Lowercase->usa{USA}; WhitespacePunct(.,!?;:)->usa{USA}; LowCount(1,5)"}});
}

// "usa" is already lowercase, yet it still gets a Lowercase stage because "USA" and "Usa" fold
// onto it. Only the text before the first ';' is compared.
TEST(PerValueLineage, UnchangedValueStillGetsStageWhenOthersFoldOntoIt) {
  auto map = build(concat({repeat("USA", 5), repeat("usa", 5), repeat("Usa", 5)}));
  const auto& usa = map.at({"c", "usa"});
  ASSERT_FALSE(usa.stages.empty());
  EXPECT_EQ(describe(usa).substr(0, describe(usa).find(';')), "Lowercase->usa{USA,Usa}");
}

TEST(PerValueLineage, SentinelTokensStopTheFolds) {
  // "NA" is rare and has a case variant, yet gets only its token stage; "na" is folded.
  auto map = build(concat({repeat("x", 5), {"NA", "na", "", "-"}}));
  // "x" occurs exactly 5 times and gets no LowCount stage, so a count equal to the threshold is
  // not low.
  expect_column(map, "c",
                {{"", "SentinelToken()"},
                 {"-", "SentinelToken(-)"},
                 {"NA", "SentinelToken(NA)"},
                 {"na", "Lowercase->na{NA}; WhitespacePunct(.,!?;:)->na{NA}; LowCount(1,5)"},
                 {"x", ""}});
}

// Lowercasing leaves the two Café spellings distinct, so only CombiningMarks merges them (to
// "Cafe"). "Rome" gets stages with no collisions because lowercasing changes it. "paris" gets no
// Lowercase stage because it is unchanged and nothing else lowercases onto it; it gains a
// WhitespacePunct stage once "Paris!" loses its '!'.
TEST(PerValueLineage, FoldsOfOneColumn) {
  auto map = build(concat({repeat("Caf\u00E9", 5), repeat("Cafe\u0301", 5), repeat("  ", 5),
                           repeat("Paris!", 5), repeat("paris", 5), repeat("Rome", 5)}));
  expect_column(
      map, "c",
      {
          // Blanks only: the whitespace fold leaves nothing, so no stage for it.
          {"  ", ""},
          // The decomposed form sorts first: 'e' is below the lead byte of the precomposed é.
          {"Cafe\u0301",
           "Lowercase->cafe\u0301; WhitespacePunct(.,!?;:)->cafe\u0301; "
           "CombiningMarks->Cafe{Caf\u00E9}"},
          {"Caf\u00E9",
           "Lowercase->caf\u00E9; WhitespacePunct(.,!?;:)->caf\u00E9; "
           "CombiningMarks->Cafe{Cafe\u0301}"},
          {"Paris!", "Lowercase->paris!; WhitespacePunct(.,!?;:)->paris{paris}"},
          {"Rome", "Lowercase->rome; WhitespacePunct(.,!?;:)->rome"},
          {"paris", "WhitespacePunct(.,!?;:)->paris{Paris!}"},
      });
}

// With three values at one row each, no value is flagged as low-count.
TEST(PerValueLineage, NoLowCountWhenEveryValueIsRare) {
  auto map = build({"a", "b", "c"});
  expect_column(map, "c", {{"a", ""}, {"b", ""}, {"c", ""}});
}

// At 10000 distinct values the column is analysed value by value. At 10001 it collapses to a
// single "__skipped__" entry that records the distinct count and the cap.
TEST(PerValueLineage, DistinctCap) {
  std::vector<std::string> values;
  for (int i = 0; i < 10000; ++i) values.push_back("v" + std::to_string(i));
  EXPECT_EQ(build(values).size(), 10000u);  // exactly at the cap: analysed

  values.push_back("extra");
  auto map = build(values);
  expect_column(map, "c", {{"__skipped__", "DistinctCapExceeded(10001,10000)"}});
}

// Keys come out ordered by column name and then by value, whatever the input column order. Int,
// float, bool and datetime columns add nothing. The categorical column adds only the categories
// its codes use ("unused" is absent). The adaptive column's invalid byte shows up as U+FFFD. "Gün"
// gets a CombiningMarks stage with no collisions because the value itself changes.
TEST(PerValueLineage, KindsAndOrder) {
  std::vector<NamedColumn> cols;
  cols.emplace_back("z", str_col({"b", "a"}));
  cols.emplace_back("n", testing::int_col({1, 2}));
  cols.emplace_back("f", testing::float_col({1.0, 2.0}));
  cols.emplace_back("t", testing::bool_col({1, 0}));
  cols.emplace_back("d", testing::datetime_col({1, 2}));
  cols.emplace_back("k", categorical_col({"Red", "red", "unused"}, {0, 1}));
  cols.emplace_back("a", adaptive_col({"G\u00FCn", "\xFF"}, std::vector<uint8_t>{0, 1}));
  auto map = build_per_value_lineage(cols);
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& [key, entry] : map) keys.push_back(key);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"a", "G\u00FCn"}, {"a", "\uFFFD"}, {"k", "Red"}, {"k", "red"}, {"z", "a"}, {"z", "b"}};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(describe(map.at({"k", "red"})),
            "Lowercase->red{Red}; WhitespacePunct(.,!?;:)->red{Red}");
  EXPECT_EQ(describe(map.at({"a", "G\u00FCn"})),
            "Lowercase->g\u00FCn; WhitespacePunct(.,!?;:)->g\u00FCn; CombiningMarks->Gun");
}

// A stage is kept when the transform changes the value, or when the resulting form's group holds
// other values; those other values become the collisions. "x" maps to its own one-member group and
// "y" is ungrouped, so neither gets a stage. "Y"→"y" changes the value but has no group, so its
// collisions are empty.
TEST(PerValueLineage, StageIfMeaningful) {
  const FoldGroups groups = {{"usa", {"USA", "usa"}}, {"x", {"x"}}};
  const ValueTransform lower{ValueTransform::Lowercase{}};
  EXPECT_FALSE(stage_if_meaningful(lower, "x", "x", groups).has_value());
  EXPECT_FALSE(stage_if_meaningful(lower, "y", "y", groups).has_value());  // form not grouped

  auto changed = stage_if_meaningful(lower, "Y", "y", groups);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->after, "y");
  EXPECT_TRUE(changed->collisions.empty());

  auto merged = stage_if_meaningful(lower, "usa", "usa", groups);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->collisions, std::set<std::string>{"USA"});
}

// With sentinel, whitespace/punct and low-count stages off, only Lowercase remains. "NA" is not
// treated as a token, "Ab." keeps its dot and so stays apart from "ab", and the single "ab" gets
// no LowCount stage.
TEST(PerValueLineage, ConfigSwitchesStages) {
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", str_col(concat({repeat("NA", 5), repeat("Ab.", 5), {"ab"}})));
  PerValueLineageConfig config;
  config.sentinel_tokens = false;
  config.whitespace_punct = false;
  config.low_count = false;
  auto map = build_per_value_lineage(cols, config);
  EXPECT_EQ(describe(map.at({"c", "NA"})), "Lowercase->na");
  EXPECT_EQ(describe(map.at({"c", "Ab."})), "Lowercase->ab.");
  EXPECT_EQ(describe(map.at({"c", "ab"})), "");
}

// Lineage is off by default. When enabled, the report carries the same map the builder gives for
// the frame's columns; its size is 2 because only the two string values produce entries, and the
// int column adds none.
TEST(PerValueLineage, ValidateAttachesLineageOnlyWhenEnabled) {
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", str_col(concat({repeat("USA", 6), {"usa"}})));
  cols.emplace_back("n", testing::int_col(std::vector<int64_t>(7, 1)));
  auto df = DataFrame::from_columns(std::move(cols));
  ASSERT_TRUE(df.ok());

  ValidateOptions options;
  EXPECT_FALSE(api::validate(df.value(), options).value_lineage.has_value());

  options.config.enable_per_value_lineage = true;
  const OsgrimReport with = api::validate(df.value(), options);
  ASSERT_TRUE(with.value_lineage.has_value());
  EXPECT_EQ(*with.value_lineage, build_per_value_lineage(df.value().columns()));
  EXPECT_EQ(with.value_lineage->size(), 2u);
  // The lineage never enters the run id.
  options.config.enable_per_value_lineage = false;
  // Both runs use the same frame, so equal run ids show that the lineage setting does not enter
  // the id.
  EXPECT_EQ(with.run_id, api::validate(df.value(), options).run_id);

  // A numeric-only frame yields a present but empty map, not an absent one.
  auto numeric = DataFrame::from_columns({{"n", testing::int_col({1, 2})}});
  options.config.enable_per_value_lineage = true;
  const OsgrimReport only_numbers = api::validate(numeric.value(), options);
  ASSERT_TRUE(only_numbers.value_lineage.has_value());
  EXPECT_TRUE(only_numbers.value_lineage->empty());
}

}  // namespace
}  // namespace tarvel_osgrim
