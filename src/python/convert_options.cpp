// dict_to_validate_options and dict_to_null_mask_map: what Python may set of a validation run.
#include "convert_options.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"

namespace tarvel_osgrim::python {
namespace {

// Row indices of one mask: any sequence but a str, every item an unsigned 64-bit integer.
std::vector<size_t> extract_indices(PyObject* value) {
  return extract_vec(value, [](PyObject* item) { return static_cast<size_t>(extract_u64(item)); });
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

}  // namespace tarvel_osgrim::python
