// The Python class "BeliefReport" and belief_report.
#pragma once

#include <nanobind/nanobind.h>

#include "borrow_flag.h"
#include "tarvel/belief.h"

namespace tarvel_osgrim::python {

struct PyBeliefReport {
  belief::BeliefReport report;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_belief_report_class(nanobind::handle scope);

// A new "BeliefReport" object owning `report`.
PyObject* wrap_belief_report(belief::BeliefReport report);

// belief_report(report, model=None): the beliefs of a validation report object.
PyObject* belief_report(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
