/*
 * Exposes a drift report to Python as the class InductionRiskReport, and provides compare_drift,
 * which builds one. compare_drift checks that train and test are dicts, converts each into a
 * DataFrame and the optional config into a DriftConfig, then runs drift::compare over the two
 * frames' columns. It hands the result to wrap_induction_risk_report, which moves it into a new
 * object with a fresh borrow flag. Each method binds its empty argument list first. Methods and
 * getters read the report through a SharedBorrow of self inside guarded.
 */
#include "drift_object.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding.h"
#include "convert_config.h"
#include "convert_frame.h"
#include "report_object.h"

namespace tarvel_osgrim::python {

namespace {

using Report = PyInductionRiskReport;

PyObject* to_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // The empty signature admits no arguments, and bind checks the call against it before self is
    // touched.
    static constexpr Signature<0> sig{"InductionRiskReport.to_json", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<Report> r(self_instance<Report>(self));
    return new_str(drift::emit_induction_risk_json(r->report));
  });
}

PyObject* finding_codes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"InductionRiskReport.finding_codes", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<Report> r(self_instance<Report>(self));
    return new_code_list(r->report.findings);
  });
}

PyObject* repr(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"InductionRiskReport.__repr__", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<Report> r(self_instance<Report>(self));
    const drift::InductionRiskReport& d = r->report;
    // With n_train=100, n_test=40 and three findings the text is "<InductionRiskReport n_train=100
    // n_test=40 n_findings=3>".
    return new_str("<InductionRiskReport n_train=" + std::to_string(d.n_train) +
                   " n_test=" + std::to_string(d.n_test) +
                   " n_findings=" + std::to_string(d.findings.size()) + ">");
  });
}

// Getters of a count, a column list, and the number of findings.
template <uint64_t drift::InductionRiskReport::*Member>
PyObject* get_count(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<Report> r(self_instance<Report>(self));
    return new_u64(r->report.*Member);
  });
}

// One instantiation per column-list member; new_str_list reads each name through an index callback
// that views the stored string.
template <std::vector<std::string> drift::InductionRiskReport::*Member>
PyObject* get_names(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<Report> r(self_instance<Report>(self));
    const std::vector<std::string>& names = r->report.*Member;
    return new_str_list(names.size(), [&](size_t i) { return std::string_view(names[i]); });
  });
}

PyObject* get_n_findings(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<Report> r(self_instance<Report>(self));
    return new_u64(r->report.findings.size());
  });
}

using drift::InductionRiskReport;

// Each entry has a null setter, so these attributes can't be assigned from Python; the all-null
// entry ends the table, as CPython requires.
PyGetSetDef kGetters[] = {
    {"n_train", get_count<&InductionRiskReport::n_train>, nullptr, nullptr, nullptr},
    {"n_test", get_count<&InductionRiskReport::n_test>, nullptr, nullptr, nullptr},
    {"shared_columns", get_names<&InductionRiskReport::shared_columns>, nullptr, nullptr, nullptr},
    {"train_only_columns", get_names<&InductionRiskReport::train_only_columns>, nullptr, nullptr,
     nullptr},
    {"test_only_columns", get_names<&InductionRiskReport::test_only_columns>, nullptr, nullptr,
     nullptr},
    {"n_findings", get_n_findings, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The docstrings open with CPython's text-signature form "name($self)\n--\n\n", so inspect shows
// methods that take only self.
PyMethodDef kMethods[] = {
    {"finding_codes", as_method(finding_codes), kFast, "finding_codes($self)\n--\n\n"},
    {"to_json", as_method(to_json), kFast, "to_json($self)\n--\n\n"},
    {"__repr__", as_method(repr), kFast, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

nb::object register_induction_risk_report_class(nb::handle scope) {
  return register_class_without_constructor<Report>(scope, "InductionRiskReport", kMethods, kGetters);
}

PyObject* wrap_induction_risk_report(drift::InductionRiskReport report) {
  // The report is moved into the object; the empty braces give the borrow flag its default state.
  return wrap(Report{std::move(report), {}});
}

PyObject* compare_drift(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // Three parameters, of which the first two are required, so drift_config may be left out.
    static constexpr Signature<3> sig{"compare_drift", {"train", "test", "drift_config"}, 2};
    auto [train_arg, test_arg, config_arg] = bind(sig, args, nargs, kwnames);
    PyObject* train = arg_dict(train_arg, "train");
    PyObject* test = arg_dict(test_arg, "test");
    PyObject* config = arg_optional_dict(config_arg, "drift_config");

    // Both arguments are checked as dicts before either is converted, and train is converted
    // before test, so the first failing step decides which error is raised.
    DataFrame train_frame = dict_to_dataframe(train);
    DataFrame test_frame = dict_to_dataframe(test);
    drift::DriftConfig drift_config = dict_to_drift_config(config);
    return wrap_induction_risk_report(
        drift::compare(train_frame.columns(), test_frame.columns(), drift_config));
  });
}

}  // namespace tarvel_osgrim::python
