/*
 * Keeps null row indices as a sorted vector with no duplicates: from_indices sets up that order,
 * contains binary-searches it, and merge unions two such vectors while keeping it.
 */
#include "tarvel/null_mask.h"

#include <algorithm>

namespace tarvel_osgrim {

NullMask NullMask::from_indices(std::vector<size_t> indices) {
  std::sort(indices.begin(), indices.end());
  // std::unique only drops adjacent repeats, so it must come after the sort.
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return NullMask{std::move(indices)};
}

bool NullMask::contains(size_t row) const {
  return std::binary_search(indices.begin(), indices.end(), row);
}

void NullMask::merge(const NullMask& other) {
  std::vector<size_t> out;
  out.reserve(indices.size() + other.indices.size());
  std::set_union(indices.begin(), indices.end(), other.indices.begin(), other.indices.end(),
                 std::back_inserter(out));
  indices = std::move(out);
}

}  // namespace tarvel_osgrim
