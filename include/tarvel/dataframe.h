// The columnar data frame: named, typed, equally long columns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarvel/result.h"

namespace tarvel {

// Row codes of a byte dictionary, stored at the narrowest width.
struct AdaptiveCodes {
  using Storage = std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<uint32_t>,
                               std::vector<uint64_t>>;
  Storage codes;

  size_t size() const;
  // Code of row i widened to 64 bits (i must be below size()).
  uint64_t at(size_t i) const;

  // Type-erased forward iterator over the codes, widened to 64 bits.
  class Iter {
   public:
    virtual ~Iter() = default;
    virtual std::optional<uint64_t> next() = 0;
  };
  std::unique_ptr<Iter> iter() const;
};

// Ordering of categories; carried and released, never read by the analyses.
struct CategoryOrdering {
  struct Lexical {};
  struct FirstSeen {};
  struct Explicit {
    std::vector<std::string> order;
  };
  std::variant<Lexical, FirstSeen, Explicit> kind;
};

// Dictionary of distinct texts plus one code per row.
struct ByteDictColumn {
  AdaptiveCodes codes;
  std::string entry_bytes;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // (offset, length) into entry_bytes
  CategoryOrdering ordering;

  size_t n_rows() const { return codes.size(); }
  // Text of a dictionary entry; an out-of-range code or entry reads as empty.
  std::string_view entry_text(uint64_t code) const;
};

struct IntColumn {
  std::vector<int64_t> values;
};
struct FloatColumn {
  std::vector<double> values;  // NaN means missing
};
// Text cells packed into one byte buffer with the end offset of each row, instead of one
// string object per cell. Offsets are 32-bit while the bytes fit, 64-bit past that.
class StrColumn {
 public:
  StrColumn() = default;
  // One row per text, in order.
  StrColumn(const std::vector<std::string>& texts);

  size_t size() const { return wide_ ? ends64_.size() : ends32_.size(); }
  // Text of row i (i must be below size()).
  std::string_view at(size_t i) const {
    uint64_t begin, end;
    if (!wide_) {
      begin = i == 0 ? 0 : ends32_[i - 1];
      end = ends32_[i];
    } else {
      begin = i == 0 ? 0 : ends64_[i - 1];
      end = ends64_[i];
    }
    return std::string_view(bytes_.data() + begin, static_cast<size_t>(end - begin));
  }
  // Bytes of all rows together.
  size_t byte_size() const { return bytes_.size(); }
  // Rows the offsets hold room for.
  size_t row_capacity() const { return wide_ ? ends64_.capacity() : ends32_.capacity(); }

  // Room for `rows` more rows of `bytes` more bytes in all, so appending them reallocates nothing.
  void reserve(size_t rows, size_t bytes);
  // Appends one row.
  void push_back(std::string_view text) {
    bytes_.append(text);
    push_end(bytes_.size());
  }
  // Gives back the room that geometric growth of the byte buffer left unused.
  void shrink_to_fit();
  // Appends the first `rows` rows of `other` (rows must not exceed other.size()).
  void append_rows(const StrColumn& other, size_t rows);

  friend bool operator==(const StrColumn& a, const StrColumn& b);

 private:
  void push_end(uint64_t end) {
    if (!wide_ && end <= UINT32_MAX) {
      ends32_.push_back(static_cast<uint32_t>(end));
    } else {
      push_end_wide(end);
    }
  }
  void push_end_wide(uint64_t end);

  std::string bytes_;
  std::vector<uint32_t> ends32_;  // end offset of each row while every offset fits
  std::vector<uint64_t> ends64_;  // end offsets once one does not
  bool wide_ = false;
};
struct BoolColumn {
  std::vector<uint8_t> values;  // 0 or 1; one byte per row so NumPy bools copy in one block
};
struct CategoricalColumn {
  std::vector<std::string> categories;
  std::vector<uint32_t> codes;
};
struct CategoricalAdaptiveColumn {
  ByteDictColumn dict;
};
struct DateTimeColumn {
  std::vector<int64_t> values;
};

enum class ColumnKind : uint8_t {
  Int = 0,
  Float = 1,
  Str = 2,
  Bool = 3,
  Categorical = 4,
  CategoricalAdaptive = 5,
  DateTime = 6,
};

// Kind name as messages and the input summary print it ("Int", "Float", ...).
std::string_view kind_name(ColumnKind kind);

struct Column {
  using Data = std::variant<IntColumn, FloatColumn, StrColumn, BoolColumn, CategoricalColumn,
                            CategoricalAdaptiveColumn, DateTimeColumn>;
  Data data;

  ColumnKind kind() const { return static_cast<ColumnKind>(data.index()); }
  std::string_view kind_name() const { return tarvel::kind_name(kind()); }
  size_t n_rows() const;

  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&data);
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&data);
  }
};

struct DataError {
  struct ColumnNotFound {
    std::string name;
  };
  struct ColumnLengthMismatch {
    size_t expected;
    size_t got;
    std::string column;
  };
  struct InvalidOperation {
    std::string text;
  };
  std::variant<ColumnNotFound, ColumnLengthMismatch, InvalidOperation> v;

  // Debug rendering, e.g. `ColumnLengthMismatch { expected: 3, got: 2, column: "c" }`.
  std::string debug() const;
};

using NamedColumn = std::pair<std::string, Column>;

class DataFrame {
 public:
  DataFrame() = default;

  // Builds a frame; fails on the first column whose row count differs from the first's.
  static Result<DataFrame, DataError> from_columns(std::vector<NamedColumn> columns);

  const std::vector<NamedColumn>& columns() const { return columns_; }
  size_t n_rows() const { return columns_.empty() ? 0 : columns_.front().second.n_rows(); }
  size_t n_cols() const { return columns_.size(); }

 private:
  std::vector<NamedColumn> columns_;
};

}  // namespace tarvel
