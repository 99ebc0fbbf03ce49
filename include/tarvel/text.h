// Shared text forms of messages and evidence: quoted values, float forms, UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel_osgrim {

// Shortest round-trip decimal digits of a finite double: value = 0.<digits> ... see below.
struct ShortestDecimal {
  bool negative = false;
  std::string digits;  // significant digits, no leading/trailing zeros ("0" for zero)
  int exponent = 0;    // decimal exponent of the first digit: value = d.ddd x 10^exponent
};
ShortestDecimal shortest_decimal(double v);

// Shortest round-trip form without exponent; integral values without ".0" ("3", "0.25", "-0").
// NaN is "NaN", infinities "inf" and "-inf".
std::string format_float(double v);

// Fixed number of decimals, correctly rounded (ties to even on the exact binary value).
// NaN is "NaN", infinities "inf" and "-inf".
std::string format_fixed(double v, int decimals);

// The quoted value form: text in double quotes; backslash before " and \; \n \r \t \0;
// \u{hex} for other non-printable characters (and, when asked, Grapheme_Extend characters).
std::string quote_debug(std::string_view utf8, bool escape_grapheme_extend = false);
void append_quote_debug(std::string& out, std::string_view utf8,
                        bool escape_grapheme_extend = false);

// One decoding step at pos (< s.size()): a well-formed sequence gives its code point, its
// length and `valid`; an ill-formed or cut-off one gives `valid` false and the length of its
// maximal invalid prefix (at least 1). Never reads past the end of s.
struct Utf8Step {
  char32_t c = 0;
  size_t len = 0;
  bool valid = false;
};
Utf8Step utf8_step(std::string_view s, size_t pos);

// Decodes one code point at pos and advances pos; an ill-formed sequence yields U+FFFD and
// advances past its maximal invalid prefix (at least one byte).
char32_t utf8_next_lossy(std::string_view s, size_t& pos);
void append_utf8(std::string& out, char32_t c);
// Lossy decoding: every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tarvel_osgrim
