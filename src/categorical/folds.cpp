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
#include "tarvel/text_folds.h"
#include "tarvel/unicode.h"

namespace tarvel {
namespace {

// Eight bytes from `from`, big-endian and zero-padded: when two such words differ they order
// the texts as a byte comparison would, so most comparisons never reach memcmp.
uint64_t byte_word(std::string_view text, size_t from) {
  uint64_t p = 0;
  for (size_t i = 0; i < 8 && from + i < text.size(); ++i) {
    p |= uint64_t{static_cast<unsigned char>(text[from + i])} << (56 - 8 * i);
  }
  return p;
}

struct Tallied {
  uint64_t head;  // bytes 0..7
  uint64_t next;  // bytes 8..15
  std::string_view text;
  uint64_t count;
};

Tallied tallied(std::string_view text, uint64_t count) {
  return Tallied{byte_word(text, 0), byte_word(text, 8), text, count};
}

// Sorts distinct-or-not texts once, merges equal ones and copies each text out once.
CategoryCounts sorted_counts(std::vector<Tallied> tallies) {
  std::sort(tallies.begin(), tallies.end(), [](const Tallied& a, const Tallied& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    return a.text < b.text;
  });
  CategoryCounts out;
  out.reserve(tallies.size());
  for (const Tallied& t : tallies) {
    if (!out.empty() && out.back().first == t.text) {
      out.back().second += t.count;
    } else {
      out.emplace_back(std::string(t.text), t.count);
    }
  }
  return out;
}

CategoryCounts count_str(const StrColumn& col) {
  // Distinct texts arrive in hash order; reading them back in row order keeps the reads of
  // their bytes sequential.
  struct Seen {
    size_t row;
    uint64_t count;
  };
  std::vector<Seen> seen;
  const std::string* const first = col.values.data();
  for_each_distinct_text(col.values, [&](const std::string& text, uint64_t n) {
    seen.push_back(Seen{static_cast<size_t>(&text - first), n});
  });
  radix_sort(seen, [](const Seen& s) { return static_cast<uint64_t>(s.row); });
  std::vector<Tallied> tallies;
  tallies.reserve(seen.size());
  for (const Seen& s : seen) tallies.push_back(tallied(col.values[s.row], s.count));
  return sorted_counts(std::move(tallies));
}

// Per-code tallies by entry text; distinct codes may share a text, which the merge adds up.
template <class TextOf>
CategoryCounts code_counts(const std::vector<uint64_t>& per_code, TextOf text_of) {
  std::vector<Tallied> tallies;
  for (size_t code = 0; code < per_code.size(); ++code) {
    if (per_code[code] == 0) continue;
    const std::string_view text = text_of(code);
    tallies.push_back(tallied(text, per_code[code]));
  }
  return sorted_counts(std::move(tallies));
}

CategoryCounts count_categorical(const CategoricalColumn& col) {
  std::vector<uint64_t> per_code(col.categories.size(), 0);
  for (uint32_t code : col.codes) {
    if (code < per_code.size()) ++per_code[code];
  }
  return code_counts(per_code, [&](size_t code) { return std::string_view(col.categories[code]); });
}

CategoryCounts count_adaptive(const ByteDictColumn& dict) {
  std::vector<uint64_t> per_code(dict.entries.size(), 0);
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
    if (per_code[code] != 0) texts[code] = utf8_lossy(dict.entry_text(code));
  }
  return code_counts(per_code, [&](size_t code) { return std::string_view(texts[code]); });
}

// Start of the code point that ends at `end` (exclusive); ill-formed tails step one byte.
size_t prev_char_start(std::string_view s, size_t end) {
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

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

namespace {

struct TextSlot {
  uint64_t hash = 0;
  uint64_t count = 0;  // 0 marks an empty slot
  const std::string* text = nullptr;
};

// Counts the texts in an open-addressing table that keeps each slot's hash, so most probes
// never compare text; nullopt as soon as refuse(row, distinct so far) turns a new text away.
template <class Refuse>
std::optional<std::vector<TextSlot>> count_in_table(const std::vector<std::string>& values,
                                                    Refuse refuse) {
  const std::hash<std::string_view> hasher;
  size_t mask = 63;
  std::vector<TextSlot> slots(mask + 1);
  size_t distinct = 0;
  for (const std::string& value : values) {
    const uint64_t h = splitmix64(hasher(value));
    size_t i = h & mask;
    while (slots[i].count != 0 && (slots[i].hash != h || *slots[i].text != value)) {
      i = (i + 1) & mask;
    }
    TextSlot& slot = slots[i];
    if (slot.count == 0) {
      if (refuse(static_cast<size_t>(&value - values.data()), distinct)) return std::nullopt;
      slot.hash = h;
      slot.text = &value;
      ++distinct;
    }
    ++slot.count;
    if (2 * distinct > mask) {
      const size_t new_mask = 2 * mask + 1;
      std::vector<TextSlot> grown(new_mask + 1);
      for (const TextSlot& old : slots) {
        if (old.count == 0) continue;
        size_t j = old.hash & new_mask;
        while (grown[j].count != 0) j = (j + 1) & new_mask;
        grown[j] = old;
      }
      slots = std::move(grown);
      mask = new_mask;
    }
  }
  return slots;
}

}  // namespace

std::optional<std::pair<size_t, uint64_t>> text_tally_below(const std::vector<std::string>& values,
                                                            size_t cap) {
  if (cap == 0) return std::nullopt;
  const auto slots =
      count_in_table(values, [cap](size_t, size_t distinct) { return distinct + 1 >= cap; });
  if (!slots) return std::nullopt;
  size_t distinct = 0;
  uint64_t top = 0;
  for (const TextSlot& s : *slots) {
    distinct += s.count != 0;
    top = std::max(top, s.count);
  }
  return std::make_pair(distinct, top);
}

void for_each_distinct_text(const std::vector<std::string>& values,
                            const std::function<void(const std::string&, uint64_t)>& visit) {
  // The table serves while the distinct texts stay few; past that, random probes into a large
  // table cost more than sorting the hashes of every row, and three new texts in four rows
  // once thousands are distinct say that sorting will win.
  const size_t n = values.size();
  const size_t limit = hashed_distinct_limit(n);
  const auto slots = count_in_table(values, [&](size_t row, size_t distinct) {
    return distinct == limit || (distinct >= 16384 && 4 * distinct > 3 * row);
  });
  if (slots) {
    for (const TextSlot& s : *slots) {
      if (s.count != 0) visit(*s.text, s.count);
    }
    return;
  }

  const std::hash<std::string_view> hasher;
  // Rows sorted by 32 bits of their hash, four radix passes instead of eight; a run of equal
  // keys is confirmed text by text, so a collision never merges two values.
  struct Hashed {
    uint64_t hash;
    size_t row;
  };
  std::vector<Hashed> hashed(values.size());
  for (size_t i = 0; i < values.size(); ++i) hashed[i] = Hashed{hasher(values[i]) & 0xffffffffu, i};
  radix_sort(hashed, [](const Hashed& h) { return h.hash; });
  std::vector<const std::string*> run;
  for (size_t b = 0; b < hashed.size();) {
    size_t e = b + 1;
    while (e < hashed.size() && hashed[e].hash == hashed[b].hash) ++e;
    // Bound by reference: a text a visitor does not read is never loaded.
    const std::string& head = values[hashed[b].row];
    bool same = true;
    for (size_t k = b + 1; k < e && same; ++k) same = values[hashed[k].row] == head;
    if (same) {
      visit(head, e - b);
    } else {
      run.clear();
      for (size_t k = b; k < e; ++k) run.push_back(&values[hashed[k].row]);
      std::sort(run.begin(), run.end(),
                [](const std::string* x, const std::string* y) { return *x < *y; });
      for (size_t i = 0; i < run.size();) {
        size_t j = i + 1;
        while (j < run.size() && *run[j] == *run[i]) ++j;
        visit(*run[i], j - i);
        i = j;
      }
    }
    b = e;
  }
}

std::optional<CategoryCounts> category_counts(const Column& column) {
  if (const auto* s = column.get_if<StrColumn>()) return count_str(*s);
  if (const auto* c = column.get_if<CategoricalColumn>()) return count_categorical(*c);
  if (const auto* a = column.get_if<CategoricalAdaptiveColumn>()) return count_adaptive(a->dict);
  return std::nullopt;
}

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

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
    const size_t start = prev_char_start(value, end);
    size_t pos = start;
    const char32_t c = utf8_next_lossy(value, pos);
    if (pos != end) break;  // an ill-formed tail is neither
    if (!unicode::is_white_space(c) && trailing.find(c) == std::u32string::npos) break;
    end = start;
  }
  return value.substr(begin, end - begin);
}

std::string normalize_whitespace_punct(std::string_view value, std::string_view terminal_chars) {
  return unicode::to_lower(trim_white_space(value, terminal_chars));
}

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
    if (c >= 0xC0 && c <= 0x17E && kLatinFolds[c - 0xC0] != 0) {
      out.push_back(kLatinFolds[c - 0xC0]);
    } else {
      out.append(value.substr(start, pos - start));  // ill-formed bytes pass through as they are
    }
  }
  return out;
}

}  // namespace tarvel
