/*
 * Turns doubles into text, either as the shortest decimal that reads back to the same value,
 * written without an exponent, or with a fixed number of decimals, and it handles UTF-8 in both
 * directions. shortest_decimal splits a value into sign, significant digits and a decimal
 * exponent, and format_float lays those out positionally. utf8_step is the one validating decoder.
 * utf8_next_lossy, utf8_lossy and append_quote_debug all advance through input by its step
 * lengths, and quote_debug wraps append_quote_debug in a fresh string.
 */
#include "tarvel/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "tarvel/unicode.h"

namespace tarvel_osgrim {

ShortestDecimal shortest_decimal(double v) {
  ShortestDecimal d;
  // signbit keeps the sign of -0.0, so format_float prints it as "-0".
  d.negative = std::signbit(v);
  if (v == 0.0) {
    d.digits.assign(1, '0');  // assigning a literal trips a false -Wrestrict in GCC 12
    return d;
  }
  char buf[64];
  // With no precision given, scientific to_chars writes the shortest digits that round-trip, and
  // fabs keeps the sign out of the text; e.g. 1234.5 gives "1.2345e+03".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));  // d[.ddd]e[+-]xx
  const size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  // from_chars rejects a leading '+', so it is skipped: "e+03" parses as 3 and "e-05" as -5.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exponent);
  return d;
}

// Places the point by the exponent: digits "15" with exponent -3 give "0.0015", and digits "12345"
// with exponent 3 give "1234.5".
std::string format_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  const ShortestDecimal d = shortest_decimal(v);
  std::string out;
  if (d.negative) out.push_back('-');
  const int n = static_cast<int>(d.digits.size());
  if (d.digits == "0") {
    out.push_back('0');
  } else if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent + 1 >= n) {
    // Integral values get trailing zeros and no point; e.g. digits "12" with exponent 4 give
    // "12000".
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent + 1 - n), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.exponent + 1));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(d.exponent + 1));
  }
  return out;
}

std::string format_fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Large enough for any double in fixed notation.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

// The byte count follows the code point's range; e.g. U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Reads s[pos], so pos must be below s.size(). On failure the length covers only the bytes checked
// so far: a bad lead byte gives 1, and lead 0xE2 plus one continuation byte at the end gives 2.
Utf8Step utf8_step(std::string_view s, size_t pos) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const size_t n = s.size();
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  // Length and the allowed range of the second byte (excludes overlongs, surrogates and
  // code points above U+10FFFF).
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // After 0xE0 the second byte must be at least 0xA0 (no overlongs), and after 0xED at most 0x9F
    // (no surrogates).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    // 0xF0 needs 0x90 or more (no overlongs), and 0xF4 allows at most 0x8F (nothing past
    // U+10FFFF).
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  if (len == 0) return {0xFFFD, 1, false};
  char32_t c = b0 & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
  for (size_t k = 1; k < len; ++k) {
    if (pos + k >= n) return {0xFFFD, k, false};
    const unsigned char b = byte(pos + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return {0xFFFD, k, false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len, true};
}

char32_t utf8_next_lossy(std::string_view s, size_t& pos) {
  // Maximal-subpart replacement: one U+FFFD per invalid prefix.
  const Utf8Step step = utf8_step(s, pos);
  // The length is at least 1 even on failure, so loops driven by pos always advance.
  pos += step.len;
  return step.c;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t start = i;
    const char32_t c = utf8_next_lossy(bytes, i);
    // An input U+FFFD and an ill-formed prefix both land here and give the same three bytes; other
    // code points are copied from the input unchanged.
    if (c == 0xFFFD) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

void append_quote_debug(std::string& out, std::string_view utf8, bool escape_grapheme_extend) {
  out.push_back('"');
  size_t pos = 0;
  while (pos < utf8.size()) {
    // Runs of printable ASCII other than the quote and backslash are copied in one go.
    size_t run = pos;
    while (run < utf8.size()) {
      const auto b = static_cast<unsigned char>(utf8[run]);
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\') break;
      ++run;
    }
    if (run != pos) {
      out.append(utf8.substr(pos, run - pos));
      pos = run;
      // The decode below needs pos to be below the size.
      if (pos == utf8.size()) break;
    }
    const size_t start = pos;
    const char32_t c = utf8_next_lossy(utf8, pos);
    switch (c) {
      case '"':
        out += "\\\"";
        // This continue resumes the outer while loop and skips the checks below.
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (!unicode::is_printable(c) || (escape_grapheme_extend && unicode::is_grapheme_extend(c))) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else if (c == 0xFFFD) {
      // Ill-formed bytes are shown as the replacement character, keeping the result UTF-8.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  out.push_back('"');
}

std::string quote_debug(std::string_view utf8, bool escape_grapheme_extend) {
  std::string out;
  out.reserve(utf8.size() + 2);
  append_quote_debug(out, utf8, escape_grapheme_extend);
  return out;
}

}  // namespace tarvel_osgrim
