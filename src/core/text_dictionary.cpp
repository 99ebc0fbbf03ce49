/*
 * Builds a dictionary for each text column from its codes, holding a count per code and the
 * largest count, either for every column at once or for one column on demand when no shared set is
 * given. byte_word packs eight bytes most significant first, so comparing words compares the bytes
 * in order.
 */
#include "tarvel/text_dictionary.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace tarvel_osgrim {

// Bytes past the end count as zero, so "ab" gives 0x6162000000000000.
uint64_t byte_word(std::string_view text, size_t from) {
  if (from + 8 <= text.size()) {
    uint64_t v;
    std::memcpy(&v, text.data() + from, 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
  }
  uint64_t p = 0;
  for (size_t i = 0; i < 8 && from + i < text.size(); ++i) {
    p |= uint64_t{static_cast<unsigned char>(text[from + i])} << (56 - 8 * i);
  }
  return p;
}

std::vector<uint32_t> TextDictionary::codes_in_byte_order() const {
  return byte_order(distinct(), [this](uint32_t code) { return text(code); });
}

TextDictionary build_text_dictionary(const StrColumn& column) {
  TextDictionary d;
  d.column = &column;
  d.codes = column.codes();
  d.counts.assign(column.n_texts(), 0);
  // Each code must be below n_texts, the size of counts.
  for (uint32_t code : d.codes) ++d.counts[code];
  for (uint64_t c : d.counts) d.top = std::max(d.top, c);
  return d;
}

TextDictionaries::TextDictionaries(const std::vector<NamedColumn>& columns) {
  dicts_.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (const auto* s = columns[i].second.get_if<StrColumn>()) {
      dicts_[i] = build_text_dictionary(*s);
    }
  }
}

const TextDictionary* find_text_dictionary(const TextDictionaries* shared,
                                           const std::vector<NamedColumn>& columns, size_t i,
                                           std::optional<TextDictionary>& local) {
  if (shared != nullptr) return shared->at(i);
  const auto* s = columns[i].second.get_if<StrColumn>();
  if (s == nullptr) return nullptr;
  // The result points into local, so it is valid only while local lives.
  local = build_text_dictionary(*s);
  return &*local;
}

}  // namespace tarvel_osgrim
