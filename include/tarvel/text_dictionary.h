// Distinct texts of a text column, built once per call and read by every check that counts,
// compares or scans texts, so each cell is read once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/stats.h"

namespace tarvel_osgrim {

// The bytes of a short text as two words, read without a loop or a call for up to 16 bytes;
// equal texts of equal length give equal words. The loads overlap instead of reading past
// the end.
struct TextWords {
  uint64_t a, b;
};
inline TextWords short_text_words(const char* p, size_t n) {
  const auto load = [p](size_t at, size_t width) {
    uint64_t v = 0;
    std::memcpy(&v, p + at, width);
    return v;
  };
  if (n >= 8) return {load(0, 8), load(n - 8, 8)};
  if (n >= 4) return {load(0, 4), load(n - 4, 4)};
  if (n > 0) {
    const auto c = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    return {c(0) | c(n / 2) << 8 | c(n - 1) << 16, 0};
  }
  return {0, 0};
}

// A hash of a text's bytes; short texts, the common case, cost one multiply.
inline uint64_t text_hash(std::string_view t) {
  const auto mum = [](uint64_t a, uint64_t b) {
    const unsigned __int128 m =
        static_cast<unsigned __int128>(a ^ 0xa0761d6478bd642fULL) * (b ^ 0xe7037ed1a0b428dbULL);
    return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
  };
  const size_t n = t.size();
  if (n <= 16) {
    const TextWords w = short_text_words(t.data(), n);
    return mum(w.a ^ n, w.b);
  }
  if (n <= 32) {
    // Its first and last sixteen bytes, overlapping, cover every byte.
    const TextWords head = short_text_words(t.data(), 16);
    const TextWords tail = short_text_words(t.data() + n - 16, 16);
    return mum(mum(head.a ^ n, head.b) ^ tail.a, tail.b);
  }
  return mum(std::hash<std::string_view>{}(t), n);
}

// Byte equality; word-wise for short texts.
inline bool same_text(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  if (x.size() <= 16) {
    const TextWords a = short_text_words(x.data(), x.size());
    const TextWords b = short_text_words(y.data(), y.size());
    return a.a == b.a && a.b == b.b;
  }
  return std::memcmp(x.data(), y.data(), x.size()) == 0;
}

// Eight bytes of `text` from `from`, big-endian and zero-padded: when two such words differ they
// order the texts as a byte comparison would, so most comparisons never reach the bytes.
uint64_t byte_word(std::string_view text, size_t from);

// The positions 0..n-1 ordered by the byte order of text_of(position); equal texts keep
// position order.
template <class TextOf>
std::vector<uint32_t> byte_order(size_t n, TextOf text_of) {
  struct Keyed {
    uint64_t head;  // bytes 0..7
    uint64_t next;  // bytes 8..15
    uint32_t pos;
  };
  std::vector<Keyed> keyed(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view t = text_of(static_cast<uint32_t>(i));
    keyed[i] = Keyed{byte_word(t, 0), byte_word(t, 8), static_cast<uint32_t>(i)};
  }
  // Stable radix passes order by the first sixteen bytes, keeping position order within equal
  // words; only runs that share those bytes are compared text by text.
  radix_sort(keyed, [](const Keyed& k) { return k.next; });
  radix_sort(keyed, [](const Keyed& k) { return k.head; });
  for (size_t b = 0; b < n;) {
    size_t e = b + 1;
    while (e < n && keyed[e].head == keyed[b].head && keyed[e].next == keyed[b].next) ++e;
    if (e - b > 1) {
      std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(b),
                       keyed.begin() + static_cast<std::ptrdiff_t>(e),
                       [&](const Keyed& x, const Keyed& y) {
                         return text_of(x.pos).compare(text_of(y.pos)) < 0;
                       });
    }
    b = e;
  }
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].pos;
  return order;
}

// The distinct texts of one Str column with their row counts and each row's code (the
// column's own codes: in order of first appearance). Views the column, which must outlive it.
struct TextDictionary {
  const StrColumn* column = nullptr;
  std::span<const uint32_t> codes;  // per row
  std::vector<uint64_t> counts;     // per distinct text: its number of rows
  uint64_t top = 0;                 // largest count; 0 without rows

  size_t distinct() const { return counts.size(); }
  // Text of a code (which must be below distinct()).
  std::string_view text(uint32_t code) const { return column->text_of(code); }
  // Every code, ordered by the byte order of its text.
  std::vector<uint32_t> codes_in_byte_order() const;
};

// Counts the rows of every distinct text in one pass over the codes.
TextDictionary build_text_dictionary(const StrColumn& column);

// The dictionaries of a frame's Str columns, by column position.
class TextDictionaries {
 public:
  explicit TextDictionaries(const std::vector<NamedColumn>& columns);
  // Dictionary of column i; null for a column of another kind or a position out of range.
  const TextDictionary* at(size_t i) const {
    return i < dicts_.size() && dicts_[i] ? &*dicts_[i] : nullptr;
  }

 private:
  std::vector<std::optional<TextDictionary>> dicts_;
};

// The dictionary of column i of `columns` from `shared` when given, else one built into `local`;
// null when the column is not a Str column.
const TextDictionary* find_text_dictionary(const TextDictionaries* shared,
                                           const std::vector<NamedColumn>& columns, size_t i,
                                           std::optional<TextDictionary>& local);

}  // namespace tarvel_osgrim
