// Policy conversion: the caller's policy dict into the core's rules.
#pragma once

#include <Python.h>

#include "tarvel/policy.h"

namespace tarvel_osgrim::python {

// The rules of a policy dict ("suppressions", "owners", "requirements"); the first error
// raises (by throwing ErrorAlreadySet) and no partial policy is returned. `dict` must be a dict.
policy::Policy dict_to_policy(PyObject* dict);

}  // namespace tarvel_osgrim::python
