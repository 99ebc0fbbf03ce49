// The Python class "CausalGuardrailReport" and the function causal_guardrail.
#pragma once

#include <nanobind/nanobind.h>

#include "borrow_flag.h"
#include "tarvel/causal.h"

namespace tarvel_osgrim::python {

struct PyCausalGuardrailReport {
  causal::CausalGuardrailReport report;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_causal_guardrail_report_class(nanobind::handle scope);

// causal_guardrail(data, target_column=None, causal_config=None, label_text=None,
// interpret_model_explanation_as_causal=False): a new guardrail report object.
PyObject* causal_guardrail(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
