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

namespace tarvel_osgrim {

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
// Text cells stored as a dictionary: every distinct text once, end to end in one byte buffer,
// and one code per row naming its text. Code k is the k-th distinct text met in row order, so
// codes first appear in ascending order.
class StrColumn {
 public:
  StrColumn() = default;
  // One row per text, in order.
  StrColumn(const std::vector<std::string>& texts);

  size_t size() const { return codes_.size(); }
  // Text of row i (i must be below size()).
  std::string_view at(size_t i) const { return text_of(codes_[i]); }

  // Number of distinct texts; each is the text of at least one row.
  size_t n_texts() const { return ends_.size(); }
  // Text of a code (which must be below n_texts()).
  std::string_view text_of(uint32_t code) const {
    const uint64_t begin = code == 0 ? 0 : ends_[code - 1];
    return std::string_view(bytes_.data() + begin, static_cast<size_t>(ends_[code] - begin));
  }
  // The code of every row.
  const std::vector<uint32_t>& codes() const { return codes_; }

  // Room for `rows` more rows, so appending them reallocates no codes.
  void reserve(size_t rows) { codes_.reserve(codes_.size() + rows); }
  size_t row_capacity() const { return codes_.capacity(); }
  // Appends one row and returns its code.
  uint32_t push_back(std::string_view text) {
    const uint32_t code = find_or_add(text);
    codes_.push_back(code);
    return code;
  }
  // Appends one row holding the text of a code (which must be below n_texts()).
  void push_code(uint32_t code) { codes_.push_back(code); }
  // Appends the first `rows` rows of `other` (rows must not exceed other.size()).
  void append_rows(const StrColumn& other, size_t rows);
  // Drops the lookup that appending keeps, and spare room; a later append rebuilds it.
  void shrink_to_fit();

  // Equal row by row.
  friend bool operator==(const StrColumn& a, const StrColumn& b);

 private:
  uint32_t find_or_add(std::string_view text);
  void rebuild_index(size_t slots);

  std::string bytes_;            // distinct texts end to end
  std::vector<uint64_t> ends_;   // end offset of each distinct text
  std::vector<uint32_t> codes_;  // per row
  // Open addressing over the distinct texts while appending: (32 hash bits << 32) | code + 1,
  // 0 for a free slot; empty when dropped.
  std::vector<uint64_t> index_;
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
  std::string_view kind_name() const { return tarvel_osgrim::kind_name(kind()); }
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

}  // namespace tarvel_osgrim
