// Variant groups where the value equal to a group's key sits among the values the fold changes,
// or where that value is not its own fold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

struct GroupCase {
  const char* name;
  std::vector<std::pair<std::string, size_t>> counts;
  const char* code;
  uint64_t groups;     // 0: no finding of that code
  const char* sample;  // checked when groups > 0
};

std::vector<NamedColumn> frame_of(const std::vector<std::pair<std::string, size_t>>& counts) {
  std::vector<std::string> values;
  for (const auto& [value, n] : counts) values.insert(values.end(), n, value);
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", Column{StrColumn{std::move(values)}});
  return cols;
}

std::string sample_of(const ValidationFinding& f) {
  for (const auto& e : f.evidence) {
    if (const auto* s = std::get_if<FindingEvidence::Sample>(&e.v); s && s->label == "sample") {
      return s->value;
    }
  }
  return "";
}

TEST(VariantGroups, KeyValueTakesItsPlaceInValueOrder) {
  const GroupCase cases[] = {
      {"case fold, key value last",
       {{"ABC", 3}, {"Abc", 3}, {"aBC", 3}, {"abc", 3}},
       "E9080",
       1,
       "\"abc\"=>\"ABC\":3|\"Abc\":3|\"aBC\":3|\"abc\":3"},
      {"white space, key value in the middle",
       {{" usa", 4}, {"usa", 4}, {"usa.", 4}},
       "E9081",
       1,
       "\"usa\"=>\" usa\":4|\"usa\":4|\"usa.\":4"},
      {"white space, no key value",
       {{" usa", 6}, {"usa.", 6}},
       "E9081",
       1,
       "\"usa\"=>\" usa\":6|\"usa.\":6"},
      {"case fold, key value alone", {{"abc", 6}, {"xyz", 6}}, "E9080", 0, ""},
      // Lower-case ASCII values that the folds still change, and the bytes around A-Z.
      {"white space, lower-case values changed only at their ends",
       {{"ok", 3}, {"ok!", 3}, {"\tok", 3}, {"ok\n", 3}},
       "E9081",
       1,
       "\"ok\"=>\"\\tok\":3|\"ok\":3|\"ok\\n\":3|\"ok!\":3"},
      {"case fold, capitals at the ends of their range",
       {{"@z[", 4}, {"@Z[", 4}, {"az", 4}},
       "E9080",
       1,
       "\"@z[\"=>\"@Z[\":4|\"@z[\":4"},
      {"case fold, non-ASCII capital", {{"é", 5}, {"É", 5}}, "E9080", 1, "\"é\"=>\"É\":5|\"é\":5"},
      // U+0301 alone folds to the empty key and groups with the empty value; the ill-formed
      // value folds to the bytes of U+0301, which must not pull that value into its group.
      {"marks, key value that is not its own fold",
       {{"", 3}, {"\xCC\x81", 3}, {"\xCC\xCC\x81\x81", 3}, {"zzzz", 3}},
       "E9086",
       1,
       "\"\"=>\"\"(NFC):3|\"\\u{301}\"(NFD):3"},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ValidationFinding> found;
    for (auto& f : run_categorical_quality(frame_of(c.counts))) {
      if (f.code == c.code) found.push_back(std::move(f));
    }
    if (c.groups == 0) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(sample_of(found[0]), c.sample);
    EXPECT_NE(found[0].message.find("has " + std::to_string(c.groups) + " "), std::string::npos)
        << found[0].message;
  }
}

}  // namespace
}  // namespace tarvel_osgrim
