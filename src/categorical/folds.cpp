// Category value counts and the text folds shared by the categorical passes and lineage.
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/text_dictionary.h"
#include "tarvel/text_folds.h"
#include "tarvel/unicode.h"

namespace tarvel_osgrim {
namespace {

// Sorts texts with their counts, merges equal texts and copies each text out once.
CategoryCounts sorted_counts(const std::vector<std::pair<std::string_view, uint64_t>>& tallies) {
  // For example, tallies ("b",2), ("a",1), ("b",3) come out as ("a",1), ("b",5), with each text
  // copied once.
  const std::vector<uint32_t> order =
      byte_order(tallies.size(), [&](uint32_t i) { return tallies[i].first; });
  CategoryCounts out;
  out.reserve(tallies.size());
  for (uint32_t i : order) {
    const auto& [text, count] = tallies[i];
    if (!out.empty() && out.back().first == text) {
      out.back().second += count;
    } else {
      out.emplace_back(std::string(text), count);
    }
  }
  return out;
}

// Per-code tallies by entry text; distinct codes may share a text, which the merge adds up.
template <class TextOf>
CategoryCounts code_counts(const std::vector<uint64_t>& per_code, TextOf text_of) {
  std::vector<std::pair<std::string_view, uint64_t>> tallies;
  for (size_t code = 0; code < per_code.size(); ++code) {
    // Codes that never occur produce no entry.
    if (per_code[code] == 0) continue;
    tallies.emplace_back(text_of(code), per_code[code]);
  }
  return sorted_counts(tallies);
}

CategoryCounts count_categorical(const CategoricalColumn& col) {
  std::vector<uint64_t> per_code(col.categories.size(), 0);
  for (uint32_t code : col.codes) {
    // Codes at or above the category count are not counted.
    if (code < per_code.size()) ++per_code[code];
  }
  return code_counts(per_code, [&](size_t code) { return std::string_view(col.categories[code]); });
}

CategoryCounts count_adaptive(const ByteDictColumn& dict) {
  std::vector<uint64_t> per_code(dict.entries.size(), 0);
  // The visit runs the same counting loop over whichever code storage the column holds.
  std::visit(
      [&](const auto& codes) {
        for (const auto code : codes) {
          if (code < per_code.size()) ++per_code[code];
        }
      },
      dict.codes.codes);
  // The lossy texts must outlive the sort that views them.
  std::vector<std::string> texts(per_code.size());
  for (size_t code = 0; code < per_code.size(); ++code) {
    // Only codes that occur are decoded; the others keep an empty text that is never viewed.
    if (per_code[code] != 0) texts[code] = utf8_lossy(dict.entry_text(code));
  }
  return code_counts(per_code, [&](size_t code) { return std::string_view(texts[code]); });
}

// Start of the code point that ends at `end` (exclusive); ill-formed tails step one byte.
size_t prev_char_start(std::string_view s, size_t end) {
  // This steps back over at most three continuation bytes. It then decodes forward and accepts the
  // start only if decoding ends exactly at `end`. For example, "é" is bytes C3 A9, and with end 2
  // the walk reaches 0 and decoding consumes both bytes, so 0 is returned. The end must be greater
  // than 0.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
    --start;
  }
  size_t pos = start;
  utf8_next_lossy(s, pos);
  return pos == end ? start : end - 1;
}

// ASCII replacement of U+00C0..U+017E, 0 where the character stays.
constexpr std::array<char, 0x17F - 0xC0> kLatinFolds = [] {
  // Each entry is indexed by code point minus 0xC0. Characters not listed stay 0 and are kept
  // unchanged by strip_combining_marks.
  std::array<char, 0x17F - 0xC0> t{};
  struct Fold {
    char to;
    std::u32string_view from;
  };
  constexpr Fold folds[] = {
      {'A', U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u0100\u0102\u0104"},
      {'a', U"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u0101\u0103\u0105\u0153"},
      {'C', U"\u00C7\u0106\u0108\u010A\u010C"},
      {'c', U"\u00E7\u0107\u0109\u010B\u010D"},
      {'D', U"\u010E\u0110"},
      {'d', U"\u010F\u0111"},
      {'E', U"\u00C8\u00C9\u00CA\u00CB\u0112\u0114\u0116\u0118\u011A"},
      {'e', U"\u00E8\u00E9\u00EA\u00EB\u0113\u0115\u0117\u0119\u011B"},
      {'G', U"\u011C\u011E\u0120\u0122"},
      {'g', U"\u011D\u011F\u0121\u0123"},
      {'H', U"\u0124\u0126"},
      {'h', U"\u0125\u0127"},
      {'I', U"\u00CC\u00CD\u00CE\u00CF\u0128\u012A\u012C\u012E\u0130"},
      {'i', U"\u00EC\u00ED\u00EE\u00EF\u0129\u012B\u012D\u012F\u0131"},
      {'J', U"\u0134"},
      {'j', U"\u0135"},
      {'K', U"\u0136"},
      {'k', U"\u0137"},
      {'L', U"\u0139\u013B\u013D\u013F\u0141"},
      {'l', U"\u013A\u013C\u013E\u0140\u0142"},
      {'N', U"\u00D1\u0143\u0145\u0147"},
      {'n', U"\u00F1\u0144\u0146\u0148\u0149"},
      {'O', U"\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u014C\u014E\u0150"},
      {'o', U"\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u014D\u014F\u0151"},
      {'R', U"\u0154\u0156\u0158"},
      {'r', U"\u0155\u0157\u0159"},
      {'S', U"\u015A\u015C\u015E\u0160"},
      {'s', U"\u00DF\u015B\u015D\u015F\u0161"},
      {'T', U"\u0162\u0164\u0166"},
      {'t', U"\u0163\u0165\u0167"},
      {'U', U"\u00D9\u00DA\u00DB\u00DC\u0168\u016A\u016C\u016E\u0170\u0172"},
      {'u', U"\u00F9\u00FA\u00FB\u00FC\u0169\u016B\u016D\u016F\u0171\u0173"},
      {'W', U"\u0174"},
      {'w', U"\u0175"},
      {'Y', U"\u00DD\u0176\u0178"},
      {'y', U"\u00FD\u00FF\u0177"},
      {'Z', U"\u0179\u017B\u017D"},
      {'z', U"\u017A\u017C\u017E"},
  };
  for (const Fold& f : folds) {
    for (char32_t c : f.from) t[c - 0xC0] = f.to;
  }
  return t;
}();

// Only these five combining-mark blocks count; marks outside them are kept.
bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

// The dictionary's texts are distinct and already in byte order, so no merge is needed.
CategoryCounts category_counts(const TextDictionary& dict) {
  CategoryCounts out;
  out.reserve(dict.distinct());
  for (uint32_t code : dict.codes_in_byte_order()) {
    out.emplace_back(std::string(dict.text(code)), dict.counts[code]);
  }
  return out;
}

// Columns that are not string, categorical or adaptive categorical have no counts and yield
// nullopt.
std::optional<CategoryCounts> category_counts(const Column& column) {
  if (const auto* s = column.get_if<StrColumn>()) return category_counts(build_text_dictionary(*s));
  if (const auto* c = column.get_if<CategoricalColumn>()) return count_categorical(*c);
  if (const auto* a = column.get_if<CategoricalAdaptiveColumn>()) return count_adaptive(a->dict);
  return std::nullopt;
}

// OR-ing every byte leaves the high bit set exactly when some byte is non-ASCII; an empty text
// counts as ASCII.
bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Leading trimming removes white space only, while trailing trimming removes white space and any
// of trailing_chars. For example, "  Yes!! " with ".,!?;:" becomes "Yes". When both inputs are
// ASCII, bytes are compared directly without decoding.
std::string_view trim_white_space(std::string_view value, std::string_view trailing_chars) {
  if (is_ascii(value) && is_ascii(trailing_chars)) {
    // Every character is one byte.
    size_t begin = 0, end = value.size();
    while (begin < end && unicode::is_white_space(static_cast<unsigned char>(value[begin]))) {
      ++begin;
    }
    while (end > begin && (unicode::is_white_space(static_cast<unsigned char>(value[end - 1])) ||
                           trailing_chars.find(value[end - 1]) != std::string_view::npos)) {
      --end;
    }
    return value.substr(begin, end - begin);
  }
  // The trailing characters are decoded once so that each value character can be compared as a
  // code point.
  std::u32string trailing;
  for (size_t p = 0; p < trailing_chars.size();) {
    trailing.push_back(utf8_next_lossy(trailing_chars, p));
  }

  size_t begin = 0;
  while (begin < value.size()) {
    size_t next = begin;
    if (!unicode::is_white_space(utf8_next_lossy(value, next))) break;
    begin = next;
  }
  size_t end = value.size();
  while (end > begin) {
    // This walks back one code point at a time, using prev_char_start to find where the last one
    // begins.
    const size_t start = prev_char_start(value, end);
    size_t pos = start;
    const char32_t c = utf8_next_lossy(value, pos);
    if (pos != end) break;  // an ill-formed tail is neither
    if (!unicode::is_white_space(c) && trailing.find(c) == std::u32string::npos) break;
    end = start;
  }
  return value.substr(begin, end - begin);
}

// Trimming comes before lowercasing. For example, "  Paris. " becomes "paris".
std::string normalize_whitespace_punct(std::string_view value, std::string_view terminal_chars) {
  return unicode::to_lower(trim_white_space(value, terminal_chars));
}

// ASCII bytes are copied as they are, combining marks are dropped and table-listed Latin letters
// become their ASCII letter. For example, "Café" and "e" followed by U+0301 become "Cafe" and "e".
std::string strip_combining_marks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  size_t pos = 0;
  while (pos < value.size()) {
    const auto b = static_cast<unsigned char>(value[pos]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t c = utf8_next_lossy(value, pos);
    if (is_combining_mark(c)) continue;
    // The upper bound 0x17E is the last index of kLatinFolds, so the lookup stays inside the
    // table.
    if (c >= 0xC0 && c <= 0x17E && kLatinFolds[c - 0xC0] != 0) {
      out.push_back(kLatinFolds[c - 0xC0]);
    } else {
      out.append(value.substr(start, pos - start));  // ill-formed bytes pass through as they are
    }
  }
  return out;
}

}  // namespace tarvel_osgrim
