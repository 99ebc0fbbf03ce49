// Character passes under settings where plain ASCII values count too.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarvel/categorical.h"

namespace tarvel_osgrim {
namespace {

// Every value is plain ASCII, so both passes fire only because the thresholds are lowered to zero.
TEST(CategoricalSettings, AsciiValuesCountWhenTheThresholdsAllowIt) {
  struct Case {
    const char* name;
    CategoricalQualityConfig config;
    const char* code;
    const char* message;
  };
  CategoricalQualityConfig no_mixing;
  // With zero allowed, any examined string counts as mixing scripts. "ab" has two characters and
  // is not examined, so only "abc" and "xyz" count, giving the 2 in the message.
  no_mixing.mixed_script_max_distinct = 0;
  CategoricalQualityConfig no_hits;
  // Zero required signatures lets all three distinct strings count as mojibake, giving the 3 in
  // the message.
  no_hits.min_mojibake_hits = 0;
  const Case cases[] = {
      {"one script is already mixed", no_mixing, "E9083",
       "column `c` has 2 category string(s) mixing > 0 Unicode script(s); confusable-character "
       "risk"},
      {"zero signatures suffice", no_hits, "E9084",
       "column `c` has 3 category string(s) showing mojibake signatures (UTF-8 decoded as "
       "Latin-1)"},
  };
  std::vector<std::string> values;
  // Twelve rows: "abc", "xyz" and "ab" four times each.
  for (const char* v : {"abc", "xyz", "ab"}) values.insert(values.end(), 4, v);
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", Column{StrColumn{std::move(values)}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> messages;
    // Each case keeps only its own code's messages and expects exactly one.
    for (const auto& f : detect_all_categorical_quality(cols, c.config)) {
      if (f.code == c.code) messages.push_back(f.message);
    }
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace tarvel_osgrim
