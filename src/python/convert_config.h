// Drift thresholds and belief-model weights from optional Python dicts.
#pragma once

#include <Python.h>

#include "tarvel/belief.h"
#include "tarvel/drift.h"

namespace tarvel_osgrim::python {

// The sixteen drift settings: an absent key keeps its default, a present one (None included)
// must convert, and its conversion error is raised unchanged. `config` may be NULL (no dict).
drift::DriftConfig dict_to_drift_config(PyObject* config);

// The four severity weights ("info", "notice", "warning", "error"), read like the drift
// settings. `model` may be NULL (no dict).
belief::BeliefModel dict_to_belief_model(PyObject* model);

}  // namespace tarvel_osgrim::python
