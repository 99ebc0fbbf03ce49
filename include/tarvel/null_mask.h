// Null masks: the rows of a column that count as missing.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tarvel_osgrim {

// Ascending row indices without duplicates; indices past the column's end are kept.
struct NullMask {
  std::vector<size_t> indices;

  // Sorts the indices and collapses duplicates.
  static NullMask from_indices(std::vector<size_t> indices);
  bool contains(size_t row) const;
  // Union with another mask.
  void merge(const NullMask& other);
};

using NullMaskMap = std::map<std::string, NullMask>;

}  // namespace tarvel_osgrim
