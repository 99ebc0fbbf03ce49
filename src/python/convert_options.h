// Validation options from Python: the dataset label and the caller's null masks.
#pragma once

#include <Python.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "binding.h"
#include "tarvel/null_mask.h"
#include "tarvel/options.h"

namespace tarvel_osgrim::python {

// The items of any sequence but a str, each converted by `item` (whose own error is raised
// unchanged); a str raises TypeError "Can't extract `str` to `Vec`", a non-sequence TypeError.
template <class Item>
auto extract_vec(PyObject* value, Item item) -> std::vector<std::invoke_result_t<Item, PyObject*>> {
  if (PyUnicode_Check(value)) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) raise(PyExc_TypeError, cannot_convert(value, "Sequence"));
  std::vector<std::invoke_result_t<Item, PyObject*>> out;
  // A list or tuple holds what its length says; any other sequence's __len__ is a claim, so
  // it earns only a bounded reservation and the vector grows with what iteration yields.
  constexpr Py_ssize_t kTrustedHint = 1 << 16;
  Py_ssize_t hint = PySequence_Size(value);
  if (hint < 0) {
    clear_probe_error();  // a sequence without a length is still read
  } else {
    if (!PyList_CheckExact(value) && !PyTuple_CheckExact(value)) {
      hint = std::min(hint, kTrustedHint);
    }
    out.reserve(static_cast<size_t>(hint));
  }
  for_each_iterated(value, [&](PyObject* held) { out.push_back(item(held)); });
  return out;
}

// The options record: `label` unless the dict gives "dataset_label", plus the caller's null
// masks; every other setting at its default. `options` may be NULL (no dict).
ValidateOptions dict_to_validate_options(PyObject* options, const std::string& label);

// Column name -> sorted, duplicate-free row indices, ordered by column name.
NullMaskMap dict_to_null_mask_map(PyObject* dict);

}  // namespace tarvel_osgrim::python
