// dict_to_validate_options and dict_to_null_mask_map: what Python may set of a validation run.
#include "convert_options.h"

#include <string>
#include <utility>
#include <vector>

#include "binding.h"

namespace tarvel::python {
namespace {

// Row indices of one mask: any sequence but a str, every item an unsigned 64-bit integer.
std::vector<size_t> extract_indices(PyObject* value) {
  if (PyUnicode_Check(value)) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) raise(PyExc_TypeError, cannot_convert(value, "Sequence"));
  std::vector<size_t> indices;
  Py_ssize_t hint = PySequence_Size(value);
  if (hint < 0) {
    clear_probe_error();  // a sequence without a length is still read
  } else {
    indices.reserve(static_cast<size_t>(hint));
  }
  nb::object iter = nb::steal(check(PyObject_GetIter(value)));
  while (PyObject* item_ref = PyIter_Next(iter.ptr())) {
    nb::object item = nb::steal(item_ref);
    indices.push_back(static_cast<size_t>(extract_u64(item.ptr())));
  }
  if (PyErr_Occurred()) throw_error_already_set();
  return indices;
}

}  // namespace

NullMaskMap dict_to_null_mask_map(PyObject* dict) {
  NullMaskMap masks;
  for_each_entry(dict, [&](PyObject* key, PyObject* value) {
    std::string column = extract_str(key);
    masks[std::move(column)] = NullMask::from_indices(extract_indices(value));
  });
  return masks;
}

ValidateOptions dict_to_validate_options(PyObject* options, const std::string& label) {
  ValidateOptions out(label);
  if (options == nullptr) return out;

  if (nb::object dataset_label = dict_lookup(options, "dataset_label"); dataset_label.is_valid()) {
    out.dataset_label = extract_str(dataset_label.ptr());
  }
  if (nb::object config = dict_lookup(options, "config"); config.is_valid()) {
    // Accepted for compatibility; the settings it might carry stay at their defaults.
    if (!PyDict_Check(config.ptr())) {
      raise(PyExc_TypeError, "validate options `config` must be a dict");
    }
  }
  if (nb::object masks = dict_lookup(options, "null_masks"); masks.is_valid()) {
    if (!PyDict_Check(masks.ptr())) {
      raise(PyExc_TypeError, "validate options `null_masks` must be a dict[str, list[int]]");
    }
    out.null_masks = dict_to_null_mask_map(masks.ptr());
  }
  return out;
}

}  // namespace tarvel::python
