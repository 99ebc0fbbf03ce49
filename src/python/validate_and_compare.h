// The combined call: validation, drift comparison and beliefs.
#pragma once

#include <Python.h>

namespace tarvel_osgrim::python {

// validate_and_compare(train, test, label="dataset", options=None, drift_config=None): the tuple
// (OsgrimReport, InductionRiskReport, BeliefReport).
PyObject* validate_and_compare(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames);

}  // namespace tarvel_osgrim::python
