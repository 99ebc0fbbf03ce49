// Validation options from Python: the dataset label and the caller's null masks.
#pragma once

#include <Python.h>

#include <string>

#include "tarvel/null_mask.h"
#include "tarvel/options.h"

namespace tarvel::python {

// The options record: `label` unless the dict gives "dataset_label", plus the caller's null
// masks; every other setting at its default. `options` may be NULL (no dict).
ValidateOptions dict_to_validate_options(PyObject* options, const std::string& label);

// Column name -> sorted, duplicate-free row indices, ordered by column name.
NullMaskMap dict_to_null_mask_map(PyObject* dict);

}  // namespace tarvel::python
