// The white-space and punctuation fold on plain ASCII texts, where control characters other
// than the Unicode White_Space ones must stay.
#include <gtest/gtest.h>

#include <string>

#include "tarvel/text_folds.h"

namespace tarvel_osgrim {
namespace {

TEST(AsciiFolds, TrimsOnlyWhiteSpaceAndTerminalCharacters) {
  struct Case {
    std::string in;
    const char* terminal;
    std::string want;
  } cases[] = {
      {"\t\n\v\f\r Ab.\r\n", ".,!?;:", "ab"},
      {"\x1c"
       "Ab"
       "\x1f",
       ".,!?;:",
       "\x1c"
       "ab"
       "\x1f"},  // file/unit separators stay
      {"A B;:", ".,!?;:", "a b"},
      {"ABC\x7f", ".,!?;:", "abc\x7f"},
      {" .", ".,!?;:", ""},
      {"Ab.", "\u2026.", "ab"},  // a multi-byte terminal set
      {"Ab-\u2026", "\u2026-", "ab"},
      {std::string("A\0b.", 4), ".", std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_whitespace_punct(c.in, c.terminal), c.want) << c.in;
  }
}

}  // namespace
}  // namespace tarvel_osgrim
