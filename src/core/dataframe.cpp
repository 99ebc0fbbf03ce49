/*
 * Storage and helpers for an in-memory column table. It holds an integer-code sequence whose
 * element width varies behind a variant, and a byte dictionary of offset/length entries. A string
 * column interns each distinct text as a 32-bit code through an open-addressing index. The file
 * also gives per-kind row counts, error rendering, and construction of a frame from named columns
 * that must agree in length. StrColumn's index is only needed while texts are being added:
 * shrink_to_fit drops it, and find_or_add rebuilds it on demand.
 */
#include "tarvel/dataframe.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "tarvel/text.h"
#include "tarvel/text_dictionary.h"

namespace tarvel_osgrim {

size_t AdaptiveCodes::size() const {
  return std::visit([](const auto& v) { return v.size(); }, codes);
}

// No bounds check is made, and the element is widened from whatever width the variant holds.
uint64_t AdaptiveCodes::at(size_t i) const {
  return std::visit([i](const auto& v) { return static_cast<uint64_t>(v[i]); }, codes);
}

namespace {
template <class T>
class CodeIter final : public AdaptiveCodes::Iter {
 public:
  CodeIter(const T* cur, const T* end) : cur_(cur), end_(end) {}
  // Yields each code once, then nullopt for every later call.
  std::optional<uint64_t> next() override {
    if (cur_ == end_) return std::nullopt;
    return static_cast<uint64_t>(*cur_++);
  }

 private:
  const T* cur_;
  const T* end_;
};
}  // namespace

std::unique_ptr<AdaptiveCodes::Iter> AdaptiveCodes::iter() const {
  return std::visit(
      [](const auto& v) -> std::unique_ptr<Iter> {
        using T = typename std::decay_t<decltype(v)>::value_type;
        return std::make_unique<CodeIter<T>>(v.data(), v.data() + v.size());
      },
      codes);
}

// Returns an empty view for an unknown code or for an entry that reaches past entry_bytes; the end
// is summed in 64 bits before the bound test.
std::string_view ByteDictColumn::entry_text(uint64_t code) const {
  if (code >= entries.size()) return {};
  auto [offset, length] = entries[code];
  uint64_t end = uint64_t{offset} + uint64_t{length};
  if (end > entry_bytes.size()) return {};
  return std::string_view(entry_bytes).substr(offset, length);
}

StrColumn::StrColumn(const std::vector<std::string>& texts) {
  reserve(texts.size());
  for (const std::string& t : texts) push_back(t);
  shrink_to_fit();
}

// slots must be a power of two so that mask replaces a modulo. Each slot packs the low 32 bits of
// the text hash above code + 1, leaving 0 free to mark an empty slot; collisions probe linearly.
void StrColumn::rebuild_index(size_t slots) {
  index_.assign(slots, 0);
  const size_t mask = slots - 1;
  for (uint32_t code = 0; code < n_texts(); ++code) {
    const uint32_t tag = static_cast<uint32_t>(text_hash(text_of(code)));
    size_t i = tag & mask;
    while (index_[i] != 0) i = (i + 1) & mask;
    index_[i] = (uint64_t{tag} << 32) | (uint64_t{code} + 1);
  }
}

uint32_t StrColumn::find_or_add(std::string_view text) {
  // The load stays at most one half, so probes stay short.
  if (2 * (n_texts() + 1) > index_.size()) {
    rebuild_index(std::bit_ceil(std::max<size_t>(64, 2 * (n_texts() + 1))));
  }
  const size_t mask = index_.size() - 1;
  const uint32_t tag = static_cast<uint32_t>(text_hash(text));
  size_t i = tag & mask;
  while (index_[i] != 0) {
    const uint64_t slot = index_[i];
    const auto code = static_cast<uint32_t>((slot & 0xffffffffu) - 1);
    // The tag test skips most text comparisons, because equal texts always share a tag.
    if ((slot >> 32) == tag && same_text(text_of(code), text)) return code;
    i = (i + 1) & mask;
  }
  // Caps codes at UINT32_MAX - 1 so that code + 1 still fits in the slot's low 32 bits.
  if (n_texts() >= UINT32_MAX) throw std::length_error("text column of 2^32 distinct texts");
  const auto code = static_cast<uint32_t>(n_texts());
  // Only the text and its end offset are stored here; find_or_add records no row, so callers such
  // as append_rows push the returned code into codes_.
  bytes_.append(text);
  ends_.push_back(bytes_.size());
  index_[i] = (uint64_t{tag} << 32) | (uint64_t{code} + 1);
  return code;
}

void StrColumn::shrink_to_fit() {
  index_ = {};
  bytes_.shrink_to_fit();
  ends_.shrink_to_fit();
  codes_.shrink_to_fit();
}

// rows must not exceed the other column's row count, since codes_[r] is read unchecked.
void StrColumn::append_rows(const StrColumn& other, size_t rows) {
  // Each of the other column's codes is looked up once; its later rows reuse the result.
  constexpr uint32_t kUnmapped = UINT32_MAX;
  std::vector<uint32_t> mapped(other.n_texts(), kUnmapped);
  for (size_t r = 0; r < rows; ++r) {
    const uint32_t from = other.codes_[r];
    if (mapped[from] == kUnmapped) mapped[from] = find_or_add(other.text_of(from));
    codes_.push_back(mapped[from]);
  }
}

bool operator==(const StrColumn& a, const StrColumn& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a.at(i) != b.at(i)) return false;
  }
  return true;
}

std::string_view kind_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Int:
      return "Int";
    case ColumnKind::Float:
      return "Float";
    case ColumnKind::Str:
      return "Str";
    case ColumnKind::Bool:
      return "Bool";
    case ColumnKind::Categorical:
      return "Categorical";
    case ColumnKind::CategoricalAdaptive:
      return "CategoricalAdaptive";
    case ColumnKind::DateTime:
      return "DateTime";
  }
  // Reached only for a value outside the listed enumerators.
  return "Int";
}

size_t Column::n_rows() const {
  struct Rows {
    size_t operator()(const IntColumn& c) const { return c.values.size(); }
    size_t operator()(const FloatColumn& c) const { return c.values.size(); }
    size_t operator()(const StrColumn& c) const { return c.size(); }
    size_t operator()(const BoolColumn& c) const { return c.values.size(); }
    size_t operator()(const CategoricalColumn& c) const { return c.codes.size(); }
    size_t operator()(const CategoricalAdaptiveColumn& c) const { return c.dict.n_rows(); }
    size_t operator()(const DateTimeColumn& c) const { return c.values.size(); }
  };
  return std::visit(Rows{}, data);
}

std::string DataError::debug() const {
  struct Render {
    std::string operator()(const ColumnNotFound& e) const {
      return "ColumnNotFound(" + quote_debug(e.name) + ")";
    }
    std::string operator()(const ColumnLengthMismatch& e) const {
      return "ColumnLengthMismatch { expected: " + std::to_string(e.expected) +
             ", got: " + std::to_string(e.got) + ", column: " + quote_debug(e.column) + " }";
    }
    std::string operator()(const InvalidOperation& e) const {
      return "InvalidOperation(" + quote_debug(e.text) + ")";
    }
  };
  return std::visit(Render{}, v);
}

// Every column must have the first column's row count; the first mismatch is returned with that
// count as expected. An empty list gives an empty frame.
Result<DataFrame, DataError> DataFrame::from_columns(std::vector<NamedColumn> columns) {
  if (!columns.empty()) {
    const size_t expected = columns.front().second.n_rows();
    for (const auto& [name, column] : columns) {
      const size_t got = column.n_rows();
      if (got != expected) {
        return make_err(DataError{DataError::ColumnLengthMismatch{expected, got, name}});
      }
    }
  }
  DataFrame df;
  df.columns_ = std::move(columns);
  return df;
}

}  // namespace tarvel_osgrim
