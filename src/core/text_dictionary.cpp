#include "tarvel/text_dictionary.h"

#include <functional>
#include <stdexcept>

namespace tarvel {

uint64_t byte_word(std::string_view text, size_t from) {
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
  const size_t n = column.size();
  if (n > UINT32_MAX) throw std::length_error("text column of 2^32 rows or more");
  TextDictionary d;
  d.column = &column;
  d.codes.resize(n);

  // Open addressing on a slot that keeps 32 bits of the hash beside the code, so a probe past
  // another text rarely reads its bytes and growing reads none; the load stays at most one half.
  struct Slot {
    uint32_t hash;
    uint32_t code;  // kEmpty when free
  };
  constexpr uint32_t kEmpty = UINT32_MAX;
  const std::hash<std::string_view> hasher;
  size_t mask = 63;
  std::vector<Slot> slots(mask + 1, Slot{0, kEmpty});
  for (size_t r = 0; r < n; ++r) {
    const std::string_view text = column.at(r);
    const uint64_t h = hasher(text);
    const uint32_t tag = static_cast<uint32_t>(h ^ (h >> 32));
    size_t i = tag & mask;
    while (slots[i].code != kEmpty &&
           (slots[i].hash != tag || column.at(d.first_rows[slots[i].code]) != text)) {
      i = (i + 1) & mask;
    }
    if (slots[i].code != kEmpty) {
      const uint32_t code = slots[i].code;
      d.codes[r] = code;
      ++d.counts[code];
      continue;
    }
    const uint32_t code = static_cast<uint32_t>(d.first_rows.size());
    slots[i] = Slot{tag, code};
    d.codes[r] = code;
    d.first_rows.push_back(static_cast<uint32_t>(r));
    d.counts.push_back(1);
    if (2 * d.first_rows.size() > mask) {
      const size_t new_mask = 2 * mask + 1;
      std::vector<Slot> grown(new_mask + 1, Slot{0, kEmpty});
      for (const Slot& old : slots) {
        if (old.code == kEmpty) continue;
        size_t j = old.hash & new_mask;
        while (grown[j].code != kEmpty) j = (j + 1) & new_mask;
        grown[j] = old;
      }
      slots = std::move(grown);
      mask = new_mask;
    }
  }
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
  local = build_text_dictionary(*s);
  return &*local;
}

}  // namespace tarvel
