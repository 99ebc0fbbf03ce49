// The function detect_temporal_issues: the time-column checks from Python.
#pragma once

#include <Python.h>

namespace tarvel_osgrim::python {

// detect_temporal_issues(data, time_col, config=None): the codes of the findings, as a list.
PyObject* detect_temporal_issues(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);

}  // namespace tarvel_osgrim::python
