// validate_and_compare: validation of the training frame, drift against the test frame, and
// beliefs that carry the drift evidence, as one call.
#include "validate_and_compare.h"

#include <string>

#include "belief_object.h"
#include "binding.h"
#include "convert_config.h"
#include "convert_frame.h"
#include "convert_options.h"
#include "drift_object.h"
#include "report_object.h"
#include "tarvel/api.h"
#include "tarvel/belief.h"

namespace tarvel_osgrim::python {

// Returns a 3-tuple (OsgrimReport, InductionRiskReport, BeliefReport) built from one conversion of
// each frame.
PyObject* validate_and_compare(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<5> sig{
        "validate_and_compare", {"train", "test", "label", "options", "drift_config"}, 2};
    auto [train_arg, test_arg, label_arg, options_arg, config_arg] =
        bind(sig, args, nargs, kwnames);
    PyObject* train = arg_dict(train_arg, "train");
    PyObject* test = arg_dict(test_arg, "test");
    std::string label = arg_str(label_arg, "label", "dataset");
    PyObject* options = arg_optional_dict(options_arg, "options");
    PyObject* config = arg_optional_dict(config_arg, "drift_config");

    // Every argument is converted before any analysis runs, so a bad input raises before any work
    // is done.
    DataFrame train_frame = dict_to_dataframe(train);
    DataFrame test_frame = dict_to_dataframe(test);
    ValidateOptions validate_options = dict_to_validate_options(options, label);
    drift::DriftConfig drift_config = dict_to_drift_config(config);

    // Validation sees only the training frame; the test frame enters only through the drift
    // comparison.
    OsgrimReport report = api::validate(train_frame, validate_options);
    drift::InductionRiskReport drift_report =
        drift::compare(train_frame.columns(), test_frame.columns(), drift_config);
    // Beliefs start from a default BeliefModel and are then changed in place by folding in the
    // drift report.
    belief::BeliefReport beliefs =
        api::belief_report_from_osgrim_with_model(report, belief::BeliefModel{});
    api::fold_drift_into_beliefs(beliefs, drift_report);

    // Each wrapped object is held by an nb::object, so if a later wrap or PyTuple_Pack fails the
    // earlier ones are released; PyTuple_Pack takes its own references, and these holders drop
    // theirs on return.
    nb::object first = nb::steal(wrap_report(std::move(report)));
    nb::object second = nb::steal(wrap_induction_risk_report(std::move(drift_report)));
    nb::object third = nb::steal(wrap_belief_report(std::move(beliefs)));
    return check(PyTuple_Pack(3, first.ptr(), second.ptr(), third.ptr()));
  });
}

}  // namespace tarvel_osgrim::python
