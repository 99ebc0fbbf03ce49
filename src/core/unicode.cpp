// Character properties and the full lower-case mapping over the generated tables.
#include "tarvel/unicode.h"

#include <algorithm>

#include "tarvel/text.h"
#include "unicode_tables.h"

namespace tarvel_osgrim::unicode {
namespace {

using tables::LowerMulti;
using tables::LowerRun;
using tables::Range;

bool in_ranges(std::span<const Range> ranges, char32_t c) {
  // First range whose upper bound is not below c.
  auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                             [](const Range& r, char32_t v) { return r.hi < v; });
  return it != ranges.end() && it->lo <= c;
}

bool is_cased(char32_t c) { return in_ranges(tables::kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(tables::kCaseIgnorable, c); }

// Single-code-point lower case of c; c itself when unmapped.
char32_t simple_lower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  auto it = std::upper_bound(tables::kLowerRuns.begin(), tables::kLowerRuns.end(), c,
                             [](char32_t v, const LowerRun& r) { return v < r.lo; });
  if (it == tables::kLowerRuns.begin()) return c;
  --it;
  if (c > it->hi || (c - it->lo) % it->stride != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + it->delta);
}

const LowerMulti* multi_lower(char32_t c) {
  for (const LowerMulti& m : tables::kLowerMulti) {
    if (m.from == c) return &m;
  }
  return nullptr;
}

// Decodes one code point at pos; false (pos unchanged) on an ill-formed sequence.
bool decode(std::string_view s, size_t& pos, char32_t& out) {
  const Utf8Step step = utf8_step(s, pos);
  if (!step.valid) return false;
  out = step.c;
  pos += step.len;
  return true;
}

// Whether the first code point that is not case-ignorable, walking backwards from end
// (exclusive), is cased. Ill-formed bytes stop the walk as an uncased character.
bool cased_before(std::string_view s, size_t end) {
  size_t i = end;
  while (i > 0) {
    size_t start = i - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && i - start < 4) {
      --start;
    }
    size_t pos = start;
    char32_t c;
    if (!decode(s, pos, c) || pos != i) return false;
    if (!is_case_ignorable(c)) return is_cased(c);
    i = start;
  }
  return false;
}

// Whether the first code point that is not case-ignorable from pos onwards is cased.
bool cased_after(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    char32_t c;
    if (!decode(s, pos, c)) return false;
    if (!is_case_ignorable(c)) return is_cased(c);
  }
  return false;
}

}  // namespace

bool is_printable(char32_t c) {
  if (c < 0x7F) return c >= 0x20;
  return in_ranges(tables::kPrintable, c);
}

bool is_grapheme_extend(char32_t c) { return c >= 0x300 && in_ranges(tables::kGraphemeExtend, c); }

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return in_ranges(tables::kWhiteSpace, c);
}

std::string to_lower(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
      ++pos;
      continue;
    }
    const size_t start = pos;
    const Utf8Step step = utf8_step(utf8, pos);
    pos += step.len;
    if (!step.valid) {
      // Keep ill-formed bytes as they are rather than lose them.
      out.append(utf8.substr(start, step.len));
      continue;
    }
    const char32_t c = step.c;
    if (c == 0x03A3) {
      // Final sigma: preceded by a cased letter and not followed by one, case-ignorable
      // characters in between being skipped on both sides.
      const bool final = cased_before(utf8, start) && !cased_after(utf8, pos);
      append_utf8(out, final ? 0x03C2 : 0x03C3);
    } else if (const LowerMulti* m = multi_lower(c)) {
      for (char32_t t : m->to) {
        if (t != 0) append_utf8(out, t);
      }
    } else {
      append_utf8(out, simple_lower(c));
    }
  }
  return out;
}

}  // namespace tarvel_osgrim::unicode
