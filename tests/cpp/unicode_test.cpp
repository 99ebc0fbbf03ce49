#include "tarvel/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "tarvel/text.h"

namespace tarvel_osgrim {
namespace {

TEST(UnicodeProperties, SpotChecks) {
  struct Case {
    char32_t c;
    bool printable;
    bool grapheme_extend;
    bool white_space;
  } cases[] = {
      {U'a', true, false, false},      {U' ', true, false, true},
      {0x09, false, false, true},     // tab: Cc
      {0x1F, false, false, false},    // unit separator: Cc, not White_Space
      {0x7F, false, false, false},    // DEL
      {0x85, false, false, true},     // NEL: Cc but White_Space
      {0xA0, false, false, true},     // no-break space: Zs
      {0xAD, false, false, false},    // soft hyphen: Cf
      {0xE9, true, false, false},     // é
      {0x0301, true, true, false},    // combining acute: Mn
      {0x0378, false, false, false},  // unassigned
      {0x1680, false, false, true},   // ogham space mark: Zs
      {0x200B, false, false, false},  // zero width space: Cf, not White_Space
      {0x200C, false, true, false},   // ZWNJ: Cf yet Grapheme_Extend
      {0x2028, false, false, true},   // line separator: Zl
      {0x202F, false, false, true},    {0x3000, false, false, true},
      {0xD800, false, false, false},  // surrogate
      {0xE000, false, false, false},  // private use
      {0xFE0F, true, true, false},    // variation selector
      {0xFF9E, true, true, false},    // halfwidth voiced mark: Lm with Other_Grapheme_Extend
      {0xFFFD, true, false, false},    {0x1F600, true, false, false},  // emoji
      {0x1F3FB, true, false, false},  // skin tone modifier: Sk, not Grapheme_Extend
      {0x31350, true, false, false},  // CJK extension H, new in 15.0
      {0xE0020, false, true, false},  // tag space: Cf yet Grapheme_Extend
      {0x10FFFF, false, false, false}, {0x110000, false, false, false},  // beyond Unicode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(unicode::is_printable(c.c), c.printable);
    EXPECT_EQ(unicode::is_grapheme_extend(c.c), c.grapheme_extend);
    EXPECT_EQ(unicode::is_white_space(c.c), c.white_space);
  }
}

TEST(UnicodeProperties, WhiteSpaceIsExactlyTheListedSet) {
  auto listed = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(unicode::is_white_space(c), listed(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeLower, FullMapping) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},
      {"Hello, WORLD 123", "hello, world 123"},
      {"\u0130", "i\u0307"},  // İ -> i + combining dot above
      {"\u0130STANBUL", "i\u0307stanbul"},
      {"I", "i"},                                    // no Turkish rule
      {"\u00C9COLE", "\u00E9cole"},                  // ÉCOLE
      {"\u00DF", "\u00DF"},                          // ß has no lower-case change
      {"\u1E9E", "\u00DF"},                          // capital sharp s
      {"\u01C5", "\u01C6"},                          // title-case digraph Dž -> dž
      {"\u2126", "\u03C9"},                          // Ohm sign -> omega
      {"\u212A", "k"},                               // Kelvin sign
      {"\u0100\u0101\u0102", "\u0101\u0101\u0103"},  // alternating upper/lower run
      {"\u0410\u0411\u042F", "\u0430\u0431\u044F"},  // Cyrillic
      {"\u10A0", "\u2D00"},                          // Georgian Asomtavruli
      {"\U00010400", "\U00010428"},                  // Deseret, four-byte UTF-8
      {"\U0001E900", "\U0001E922"},                  // Adlam
      {"\u24B6", "\u24D0"},                          // circled A
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::to_lower(c.in), c.want) << c.in;
}

TEST(UnicodeLower, FinalSigma) {
  // Σ becomes ς only when it ends a word: a cased letter before it (case-ignorable
  // characters skipped) and no cased letter after it.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\u03A3", "\u03C3"},                                      // alone: not final
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // ΟΔΟΣ -> οδος
      {"\u039F\u0394\u039F\u03A3 X", "\u03BF\u03B4\u03BF\u03C2 x"},
      {"\u03A3\u039F", "\u03C3\u03BF"},  // word-initial
      {"\u03A3\u03A3", "\u03C3\u03C2"},
      {"A\u03A3B", "a\u03C3b"},  // medial
      {"A\u03A3.", "a\u03C2."},  // followed by punctuation
      {"A'\u03A3", "a'\u03C2"},  // apostrophe is case-ignorable
      {"A\u03A3'", "a\u03C2'"},
      {"A\u03A3'B", "a\u03C3'b"},          // ignorable, then cased after
      {"A\u0301\u03A3", "a\u0301\u03C2"},  // combining mark before
      {"1\u03A3", "1\u03C3"},              // digit is not cased
      {"A \u03A3", "a \u03C3"},            // space breaks the word
      {"\u03A3\u0301", "\u03C3\u0301"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::to_lower(c.in), c.want) << c.in;
}

TEST(UnicodeLower, IllFormedBytesKept) {
  EXPECT_EQ(unicode::to_lower("A\xFF"
                              "B"),
            "a\xFF"
            "b");
  EXPECT_EQ(unicode::to_lower("\xC3"), "\xC3");
  EXPECT_EQ(unicode::to_lower("\xE2\x82"
                              "Z"),
            "\xE2\x82"
            "z");
  EXPECT_EQ(unicode::to_lower("A\xCE\xA3\xFF"), "a\xCF\x82\xFF");  // ill-formed tail is uncased
}

TEST(QuoteDebug, Forms) {
  struct Case {
    const char* in;
    bool grapheme;
    const char* want;
  } cases[] = {
      {"", false, R"("")"},
      {"abc", false, R"("abc")"},
      {"it's", false, R"("it's")"},
      {"a\"b\\c", false, R"("a\"b\\c")"},
      {"\n\r\t", false, R"("\n\r\t")"},
      {"\x01\x1f\x7f", false, R"("\u{1}\u{1f}\u{7f}")"},
      {"a\u00A0b", false, R"("a\u{a0}b")"},
      {"\u200B\u2028", false, R"("\u{200b}\u{2028}")"},
      {"Caf\u00E9", false, "\"Caf\u00E9\""},
      {"Cafe\u0301", false, "\"Cafe\u0301\""},
      {"Cafe\u0301", true, R"("Cafe\u{301}")"},
      {"\u0301x", true, R"("\u{301}x")"},
      {"\u00E9", true, "\"\u00E9\""},
      {"\U0001F600", true, "\"\U0001F600\""},
      {"\U000E0020", false, R"("\u{e0020}")"},
      {"a\xFF", false, "\"a\uFFFD\""},  // ill-formed byte shown as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(quote_debug(c.in, c.grapheme), c.want) << c.in;
  // The NUL character needs an explicit length.
  EXPECT_EQ(quote_debug(std::string("a\0b", 3)), R"("a\0b")");
}

TEST(QuoteDebug, AppendsToExistingText) {
  std::string out = "x=";
  append_quote_debug(out, "v\"");
  EXPECT_EQ(out, R"(x="v\"")");
}

}  // namespace
}  // namespace tarvel_osgrim
