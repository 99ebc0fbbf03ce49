// The Python class "OsgrimReport": one owned validation report.
#pragma once

#include <nanobind/nanobind.h>

#include <span>

#include "borrow_flag.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::python {

struct PyOsgrimReport {
  OsgrimReport report;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_osgrim_report_class(nanobind::handle scope);

// A new list of the findings' codes, in order.
PyObject* new_code_list(const std::vector<ValidationFinding>& findings);

// A new "OsgrimReport" object owning `report`.
PyObject* wrap_report(OsgrimReport report);

// A new list of the findings' codes, in order, repeats kept.
PyObject* new_code_list(std::span<const ValidationFinding> findings);

// validate_dataframe(data, label="dataset", options=None): a new report object.
PyObject* validate_dataframe(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// emit_report_json(report): the report's JSON text.
PyObject* emit_report_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
// parse_report_json(json): a new report object read from JSON text.
PyObject* parse_report_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
