/*
 * Tests the text formatting helpers: shortest float text with no exponent, fixed decimals that
 * round the exact binary value half to even, shortest decimal digits with their exponent, lossy
 * UTF-8 that puts U+FFFD (bytes EF BF BD) in place of bad bytes, and one-step UTF-8 decoding. Each
 * table pairs an input with the exact expected text or fields, and the expected text is printed on
 * failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tarvel/text.h"

namespace tarvel_osgrim {
namespace {

// Large and small magnitudes are written out in full (1e20 as twenty-one digits, 1e-7 as
// 0.0000001), negative zero keeps its sign, and NaN is spelled "NaN".
TEST(TextFormat, ShortestFloatWithoutExponent) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {-1.0, "-1"},
      {3.0, "3"},
      {0.25, "0.25"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {123.456, "123.456"},
      {1.5e-5, "0.000015"},
      {4.125, "4.125"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "NaN"},
      {1234567.0, "1234567"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.v), c.want) << c.want;
}

// Rounding uses the double's exact value: 1.005 is stored just below 1.005 and gives 1.00, while
// 0.125 and 0.375 are exact ties that go to the even digit, 0.12 and 0.38.
TEST(TextFormat, FixedDecimalsRoundHalfToEvenOnExactValue) {
  struct Case {
    double v;
    int d;
    const char* want;
  } cases[] = {
      {60.0, 1, "60.0"}, {0.125, 2, "0.12"},  {0.375, 2, "0.38"}, {1.005, 2, "1.00"},
      {2.5, 0, "2"},     {99.95, 1, "100.0"}, {-0.04, 1, "-0.0"}, {1.0, 3, "1.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.v, c.d), c.want) << c.want;
}

// The exponent is the power of ten of the first digit: 1.5e-5 is digits "15" with exponent -5, and
// -0.0 keeps negative set with digits "0".
TEST(TextFormat, ShortestDecimalDigits) {
  auto d = shortest_decimal(1.8446744073709552e19);
  EXPECT_EQ(d.digits, "18446744073709552");
  EXPECT_EQ(d.exponent, 19);
  auto z = shortest_decimal(-0.0);
  EXPECT_TRUE(z.negative);
  EXPECT_EQ(z.digits, "0");
  auto s = shortest_decimal(1.5e-5);
  EXPECT_EQ(s.digits, "15");
  EXPECT_EQ(s.exponent, -5);
}

TEST(TextFormat, LossyUtf8) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one replacement character.
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");
  // A truncated sequence is replaced once, but the bytes of an encoded surrogate are replaced one
  // by one: three bytes in, three U+FFFD out.
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(utf8_lossy("\xE2\x82\xAC"), "\xE2\x82\xAC");
}

// A cut-off but well-begun sequence is consumed whole (3 bytes for F0 9F 98, 2 for E2 82 before
// 'A'), while an overlong, surrogate or out-of-range start consumes only 1 byte.
TEST(TextFormat, Utf8Step) {
  struct Case {
    std::string_view bytes;
    bool valid;
    size_t len;
    char32_t c;
  } cases[] = {
      {"A", true, 1, U'A'},
      {"\xC3\xA9", true, 2, 0xE9},
      {"\xF0\x9F\x98\x80", true, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", true, 4, 0x10FFFF},
      {"\x80", false, 1, 0xFFFD},              // lone continuation byte
      {"\xC0\x80", false, 1, 0xFFFD},          // overlong lead byte
      {"\xE0\x80\x80", false, 1, 0xFFFD},      // overlong three-byte form
      {"\xED\xA0\x80", false, 1, 0xFFFD},      // encoded surrogate
      {"\xF4\x90\x80\x80", false, 1, 0xFFFD},  // above U+10FFFF
      {"\xF0\x9F\x98", false, 3, 0xFFFD},      // cut off by the end
      {"\xE2\x82"
       "A",
       false, 2, 0xFFFD},  // cut off by an ASCII byte
  };
  for (const Case& c : cases) {
    const Utf8Step step = utf8_step(c.bytes, 0);
    EXPECT_EQ(step.valid, c.valid) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(step.len, c.len) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(step.c, c.c) << testing::PrintToString(std::string(c.bytes));
  }
  // An overlong encoding of a space is no space.
  size_t pos = 0;
  // The lossy reader advances pos by the step's length, here 1, so the A0 byte is read next on its
  // own.
  EXPECT_EQ(utf8_next_lossy("\xC0\xA0", pos), char32_t{0xFFFD});
  EXPECT_EQ(pos, 1u);
}

}  // namespace
}  // namespace tarvel_osgrim
