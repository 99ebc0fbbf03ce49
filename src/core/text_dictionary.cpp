#include "tarvel/text_dictionary.h"

#include <cstring>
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

namespace {

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
uint64_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The bytes of a text as two words, read without a loop or a call for up to 16 bytes; equal
// texts of equal length give equal words. The loads overlap instead of reading past the end.
struct Words {
  uint64_t a, b;
};
Words short_words(const char* p, size_t n) {
  if (n >= 8) return {load64(p), load64(p + n - 8)};
  if (n >= 4) return {load32(p), load32(p + n - 4)};
  if (n > 0) {
    const auto c = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    return {c(0) | c(n / 2) << 8 | c(n - 1) << 16, 0};
  }
  return {0, 0};
}

uint64_t mix_words(uint64_t a, uint64_t b) {
  const unsigned __int128 m = static_cast<unsigned __int128>(a ^ 0xa0761d6478bd642fULL) *
                              (b ^ 0xe7037ed1a0b428dbULL);
  return static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
}

// A hash of the text's bytes; short texts, the common case, cost one multiply.
uint64_t text_hash(std::string_view t) {
  const size_t n = t.size();
  if (n <= 16) {
    const Words w = short_words(t.data(), n);
    return mix_words(w.a ^ n, w.b);
  }
  return mix_words(std::hash<std::string_view>{}(t), n);
}

bool same_text(std::string_view x, std::string_view y) {
  if (x.size() != y.size()) return false;
  if (x.size() <= 16) {
    const Words a = short_words(x.data(), x.size());
    const Words b = short_words(y.data(), y.size());
    return a.a == b.a && a.b == b.b;
  }
  return std::memcmp(x.data(), y.data(), x.size()) == 0;
}

}  // namespace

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
  size_t mask = 63;
  std::vector<Slot> slots(mask + 1, Slot{0, kEmpty});
  for (size_t r = 0; r < n; ++r) {
    const std::string_view text = column.at(r);
    const uint64_t h = text_hash(text);
    const uint32_t tag = static_cast<uint32_t>(h ^ (h >> 32));
    size_t i = tag & mask;
    while (slots[i].code != kEmpty &&
           (slots[i].hash != tag || !same_text(column.at(d.first_rows[slots[i].code]), text))) {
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
