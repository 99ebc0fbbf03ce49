// The Python class "PolicyResult" and the module function apply_policy.
#pragma once

#include <nanobind/nanobind.h>

#include "borrow_flag.h"
#include "tarvel/policy.h"

namespace tarvel_osgrim::python {

struct PyPolicyResult {
  policy::PolicyResult result;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_policy_result_class(nanobind::handle scope);

// apply_policy(report, policy): a new "PolicyResult" for a report object and a policy dict.
PyObject* apply_policy(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
