// The Python class "InductionRiskReport" and compare_drift.
#pragma once

#include <nanobind/nanobind.h>

#include "borrow_flag.h"
#include "tarvel/drift.h"

namespace tarvel_osgrim::python {

struct PyInductionRiskReport {
  drift::InductionRiskReport report;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_induction_risk_report_class(nanobind::handle scope);

// A new "InductionRiskReport" object owning `report`.
PyObject* wrap_induction_risk_report(drift::InductionRiskReport report);

// compare_drift(train, test, drift_config=None): a new drift report object.
PyObject* compare_drift(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
