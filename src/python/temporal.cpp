/*
 * Runs the time-column checks from Python: the data dict becomes a DataFrame, the cutoff and gap
 * threshold come from an optional config dict, and the core detector's findings come back as a
 * list of their codes only, in order. Keys missing from config keep the TemporalConfig defaults.
 */
#include "temporal.h"

#include <string>

#include "binding.h"
#include "convert_frame.h"
#include "report_object.h"
#include "tarvel/temporal.h"

namespace tarvel_osgrim::python {

namespace {

// The cutoff and gap threshold; a present value (None included) must be a 64-bit signed int.
temporal::TemporalConfig dict_to_temporal_config(PyObject* config) {
  temporal::TemporalConfig out;
  read_setting(config, "max_timestamp", out.max_timestamp);
  read_setting(config, "gap_threshold", out.gap_threshold);
  return out;
}

}  // namespace

PyObject* detect_temporal_issues(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
  return guarded([&] {
    // The first two parameters, data and time_col, are required; config defaults to None.
    static constexpr Signature<3> sig{"detect_temporal_issues", {"data", "time_col", "config"}, 2};
    auto [data_arg, time_arg, config_arg] = bind(sig, args, nargs, kwnames);
    PyObject* data = arg_dict(data_arg, "data");
    std::string time_col = arg_str(time_arg, "time_col", "");
    PyObject* config = arg_optional_dict(config_arg, "config");

    DataFrame frame = dict_to_dataframe(data);
    temporal::TemporalConfig settings = dict_to_temporal_config(config);
    return new_code_list(temporal::detect_temporal_issues(frame, time_col, settings));
  });
}

}  // namespace tarvel_osgrim::python
