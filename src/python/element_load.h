// Reads of array elements at any address. A NumPy array may view its buffer at any byte offset
// (np.frombuffer(..., offset=1)), so its elements need not be aligned for their type, and a
// read through a typed pointer would be undefined. Python-free, so it is testable without an
// interpreter.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tarvel_osgrim::python {

// Element i of an array of T starting at `data`, whatever the alignment of `data`.
template <class T>
T load_element(const void* data, size_t i) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(data) + i * sizeof(T), sizeof(T));
  return value;
}

// Copies n elements of type Source from `data` (any alignment) into `out`, converting each to
// Stored: a block copy when the types agree, else a widening loop of plain loads.
template <class Stored, class Source>
void copy_elements_to(const void* data, size_t n, Stored* out) {
  if constexpr (std::is_same_v<Stored, Source>) {
    if (n > 0) std::memcpy(out, data, n * sizeof(Stored));
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<Stored>(load_element<Source>(data, i));
  }
}

}  // namespace tarvel_osgrim::python
