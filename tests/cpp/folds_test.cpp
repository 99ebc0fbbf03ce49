#include <gtest/gtest.h>

#include <string>

#include "tarvel/text_folds.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using testing::adaptive_col;
using testing::categorical_col;
using testing::str_col;

TEST(Folds, NormalizeWhitespacePunct) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Hello!?  ", "hello"},
      {"  (USA).", "(usa)"},  // leading punctuation stays
      {"U.S.A.", "u.s.a"},    // only the trailing full stop goes
      {"USA", "usa"},
      {" USA ", "usa"},
      {"New  York", "new  york"},  // inner white space stays
      {"a . , ;", "a"},            // terminal characters and blanks interleaved
      {"...", ""},
      {"   ", ""},
      {"", ""},
      {"?abc", "?abc"},
      {"abc-", "abc-"},                       // not in the terminal set
      {"\u3000Tokyo\u00A0!\u2003", "tokyo"},  // non-ASCII white space on both ends
      {"\u0085x\u2028", "x"},
      {"x\u200B", "x\u200B"},  // zero width space is not White_Space
      {"\u039F\u0394\u039F\u03A3.", "\u03BF\u03B4\u03BF\u03C2"},  // lower-cased after trimming
      {"\u0130.", "i\u0307"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_whitespace_punct(c.in, ".,!?;:"), c.want) << c.in;
}

TEST(Folds, TrimWhiteSpaceKeepsCaseAndNeverTrimsIllFormedBytes) {
  struct Case {
    const char* in;
    const char* trailing;
    std::string want;
  } cases[] = {
      {" \tAb. \u3000", "", "Ab."},  // without a set only white space goes
      {" Ab. ", ".", "Ab"},
      {"\u00A0Ab\u2026 ", "\u2026", "Ab"},
      // A stray continuation byte after a blank is not part of the blank.
      {"ab \x80", "", "ab \x80"},
      {"ab \xE3\x80", "", "ab \xE3\x80"},  // cut-off three-byte sequence
      {"\x80 ab", "", "\x80 ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in, c.trailing), c.want) << c.in;
}

TEST(Folds, NormalizeUsesTheGivenTerminalSet) {
  EXPECT_EQ(normalize_whitespace_punct("Ab-!", "-"), "ab-!");
  EXPECT_EQ(normalize_whitespace_punct("Ab!-", "-!"), "ab");
  EXPECT_EQ(normalize_whitespace_punct("Ab\u2026", "\u2026"), "ab");  // multi-byte terminal
  EXPECT_EQ(normalize_whitespace_punct("Ab. ", ""), "ab.");
}

TEST(Folds, StripCombiningMarks) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Caf\u00E9", "Cafe"},       // precomposed, case kept
      {"Cafe\u0301", "Cafe"},      // decomposed
      {"\u00C6ble", "\u00C6ble"},  // Æ stays
      {"\u00E6ble", "able"},       // æ folds to a
      {"\u0152uvre", "\u0152uvre"},
      {"\u0153uvre", "auvre"},  // œ folds to a, as the table says
      {"Stra\u00DFe", "Strase"},
      {"\u0130stanbul", "Istanbul"},
      {"\u0131", "i"},
      {"\u0141\u00F3d\u017A", "Lodz"},
      {"\u00D0\u00DE\u00D7\u00F7\u0132\u0138\u014A", "\u00D0\u00DE\u00D7\u00F7\u0132\u0138\u014A"},
      {"\u017F", "\u017F"},  // long s lies outside the folded range
      {"\u0149", "n"},
      {"a\u1AB0\u1DC0\u20D0\uFE20\u036F", "a"},                    // one mark from each block
      {"a\u0370\u1AAF\u20CF\uFE30", "a\u0370\u1AAF\u20CF\uFE30"},  // just outside the blocks
      {"\u0410\u0306", "\u0410"},  // Cyrillic base kept, mark dropped
      {"x\xFFy", "x\xFFy"},        // ill-formed bytes pass through
  };
  for (const auto& c : cases) EXPECT_EQ(strip_combining_marks(c.in), c.want) << c.in;
}

TEST(CategoryCounts, StrCountsEveryValueInByteOrder) {
  auto counts = category_counts(str_col({"b", "a", "", "b", "B", "a "}));
  ASSERT_TRUE(counts.has_value());
  CategoryCounts want{{"", 1}, {"B", 1}, {"a", 1}, {"a ", 1}, {"b", 2}};
  EXPECT_EQ(*counts, want);
}

TEST(CategoryCounts, CategoricalSkipsOutOfRangeCodesAndUnusedLevels) {
  // Two levels with the same text merge into one entry.
  auto counts = category_counts(categorical_col({"x", "y", "unused", "x"}, {0, 1, 3, 7, 0}));
  ASSERT_TRUE(counts.has_value());
  CategoryCounts want{{"x", 3}, {"y", 1}};
  EXPECT_EQ(*counts, want);
}

TEST(CategoryCounts, AdaptiveDecodesLossilyAndSkipsBadCodes) {
  // Entries: valid text, two different ill-formed byte strings (both read as U+FFFD), empty.
  Column col = adaptive_col<uint16_t>({"ok", "\xFF", "\xC3", ""}, {0, 1, 2, 3, 0, 9});
  auto counts = category_counts(col);
  ASSERT_TRUE(counts.has_value());
  CategoryCounts want{{"", 1}, {"ok", 2}, {"\uFFFD", 2}};
  EXPECT_EQ(*counts, want);

  // An entry that runs past the byte arena reads as the empty text.
  auto* dict = &std::get<CategoricalAdaptiveColumn>(col.data).dict;
  dict->entries.push_back({1, 10});
  dict->codes.codes = std::vector<uint64_t>{4, 4, 0};
  CategoryCounts want2{{"", 2}, {"ok", 1}};
  EXPECT_EQ(*category_counts(col), want2);
}

TEST(CategoryCounts, OtherKindsHaveNoMap) {
  EXPECT_FALSE(category_counts(testing::int_col({1, 2})).has_value());
  EXPECT_FALSE(category_counts(testing::float_col({1.0})).has_value());
  EXPECT_FALSE(category_counts(testing::bool_col({1})).has_value());
  EXPECT_FALSE(category_counts(testing::datetime_col({5})).has_value());
  auto empty = category_counts(str_col({}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace tarvel_osgrim
