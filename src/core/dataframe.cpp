#include "tarvel/dataframe.h"

#include "tarvel/text.h"

namespace tarvel {

size_t AdaptiveCodes::size() const {
  return std::visit([](const auto& v) { return v.size(); }, codes);
}

uint64_t AdaptiveCodes::at(size_t i) const {
  return std::visit([i](const auto& v) { return static_cast<uint64_t>(v[i]); }, codes);
}

namespace {
template <class T>
class CodeIter final : public AdaptiveCodes::Iter {
 public:
  CodeIter(const T* cur, const T* end) : cur_(cur), end_(end) {}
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

std::string_view ByteDictColumn::entry_text(uint64_t code) const {
  if (code >= entries.size()) return {};
  auto [offset, length] = entries[code];
  uint64_t end = uint64_t{offset} + uint64_t{length};
  if (end > entry_bytes.size()) return {};
  return std::string_view(entry_bytes).substr(offset, length);
}

StrColumn::StrColumn(const std::vector<std::string>& texts) {
  size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  reserve(texts.size(), bytes);
  for (const std::string& t : texts) push_back(t);
}

void StrColumn::reserve(size_t rows, size_t bytes) {
  bytes_.reserve(bytes_.size() + bytes);
  if (wide_ || bytes_.size() + bytes > UINT32_MAX) {
    ends64_.reserve(size() + rows);
  } else {
    ends32_.reserve(ends32_.size() + rows);
  }
}

void StrColumn::shrink_to_fit() {
  // A copy costs less than keeping up to half the buffer idle for the column's life.
  if (bytes_.capacity() - bytes_.size() > bytes_.size() / 8) bytes_.shrink_to_fit();
  if (wide_) {
    ends64_.shrink_to_fit();
  } else {
    ends32_.shrink_to_fit();
  }
}

void StrColumn::push_end_wide(uint64_t end) {
  if (!wide_) {
    // The first offset past 32 bits: every row so far moves to the wide offsets.
    ends64_.reserve(ends32_.size() + 1);
    ends64_.assign(ends32_.begin(), ends32_.end());
    ends32_ = {};
    wide_ = true;
  }
  ends64_.push_back(end);
}

void StrColumn::append_rows(const StrColumn& other, size_t rows) {
  if (rows == 0) return;
  const std::string_view last = other.at(rows - 1);
  const size_t taken = static_cast<size_t>(last.data() + last.size() - other.bytes_.data());
  // No exact reserve here: repeated appends must keep the geometric growth of the buffers.
  const uint64_t base = bytes_.size();
  bytes_.append(other.bytes_.data(), taken);
  for (size_t i = 0; i < rows; ++i) {
    push_end(base + (other.wide_ ? other.ends64_[i] : uint64_t{other.ends32_[i]}));
  }
}

bool operator==(const StrColumn& a, const StrColumn& b) {
  if (a.size() != b.size() || a.bytes_ != b.bytes_) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a.at(i).size() != b.at(i).size()) return false;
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

}  // namespace tarvel
