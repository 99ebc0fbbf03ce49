// Frame conversion: a dict of Python columns into a DataFrame.
#pragma once

#include <Python.h>

#include "tarvel/dataframe.h"

namespace tarvel_osgrim::python {

// A dict of column name -> 1-D NumPy array or list, as a frame; raises TypeError or ValueError
// (by throwing ErrorAlreadySet). `dict` must be a dict or dict subclass.
DataFrame dict_to_dataframe(PyObject* dict);

}  // namespace tarvel_osgrim::python
