// Distinct texts of a text column, built once per call and read by every check that counts,
// compares or scans texts, so each cell is read once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvel/dataframe.h"

namespace tarvel {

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
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const int c = text_of(a.pos).compare(text_of(b.pos));
    return c != 0 ? c < 0 : a.pos < b.pos;
  });
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = keyed[i].pos;
  return order;
}

// The distinct texts of one Str column (codes in order of first appearance), their row counts
// and each row's code. Views the column, which must outlive it.
struct TextDictionary {
  const StrColumn* column = nullptr;
  std::vector<uint32_t> codes;       // per row
  std::vector<uint32_t> first_rows;  // per distinct text: its first row, ascending
  std::vector<uint64_t> counts;      // per distinct text: its number of rows
  uint64_t top = 0;                  // largest count; 0 without rows

  size_t distinct() const { return first_rows.size(); }
  // Text of a code (which must be below distinct()).
  std::string_view text(uint32_t code) const { return column->at(first_rows[code]); }
  // Every code, ordered by the byte order of its text.
  std::vector<uint32_t> codes_in_byte_order() const;
};

// Reads every row of the column once. Columns of 2^32 rows or more are refused with
// std::length_error, as their codes would not fit.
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

}  // namespace tarvel
