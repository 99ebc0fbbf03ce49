/*
 * Exposes a belief report to Python as the class BeliefReport, with nine float score attributes,
 * an assumptions list, score_dict and __repr__, and adds the module function belief_report, which
 * builds one from an OsgrimReport object. The kScores table drives both the getters and
 * score_dict, so each score's attribute name, dict key and BeliefScores member stay together in
 * one entry. Every entry point runs its body inside guarded, binds its arguments against a static
 * Signature, and reads the C++ report only while holding a SharedBorrow on the Python object.
 */
#include "belief_object.h"

#include <string>
#include <utility>

#include "binding.h"
#include "convert_config.h"
#include "report_object.h"
#include "tarvel/text.h"

namespace tarvel_osgrim::python {

namespace {

using belief::BeliefScores;

// Python names of the scores: attribute and score_dict key, in score order.
struct ScoreName {
  const char* attribute;
  const char* key;
  // Pointer to the BeliefScores field, read as scores.*member, so one table serves every score.
  double BeliefScores::*member;
};
// Entry order fixes the index k used by get_score<k> in kGetters and the insertion order of
// score_dict's keys; each key is the attribute name without its "_score" ending.
constexpr ScoreName kScores[] = {
    {"overall", "overall", &BeliefScores::overall},
    {"schema_score", "schema", &BeliefScores::schema_score},
    {"missingness_score", "missingness", &BeliefScores::missingness_score},
    {"drift_score", "drift", &BeliefScores::drift_score},
    {"leakage_score", "leakage", &BeliefScores::leakage_score},
    {"lineage_score", "lineage", &BeliefScores::lineage_score},
    {"sample_score", "sample", &BeliefScores::sample_score},
    {"duplication_score", "duplication", &BeliefScores::duplication_score},
    {"constraint_score", "constraint", &BeliefScores::constraint_score},
};

PyObject* score_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // Declares no parameters and no required count, so the method takes nothing besides self.
    static constexpr Signature<0> sig{"BeliefReport.score_dict", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyBeliefReport> r(self_instance<PyBeliefReport>(self));
    // The new dict is owned by `dict` until release hands its reference to the caller, so a
    // failure inside the loop drops the half-filled dict.
    nb::object dict = nb::steal(check(PyDict_New()));
    for (const ScoreName& score : kScores) {
      nb::object value = nb::steal(new_f64(r->report.scores.*score.member));
      // PyDict_SetItemString takes its own reference to the value, so `value` still releases the
      // one new_f64 created.
      if (PyDict_SetItemString(dict.ptr(), score.key, value.ptr()) != 0) throw_error_already_set();
    }
    return dict.release().ptr();
  });
}

PyObject* repr(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"BeliefReport.__repr__", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyBeliefReport> r(self_instance<PyBeliefReport>(self));
    const BeliefScores& s = r->report.scores;
    // Only three of the nine scores appear, each printed with four decimals.
    return new_str("<BeliefReport overall=" + format_fixed(s.overall, 4) +
                   " schema=" + format_fixed(s.schema_score, 4) +
                   " drift=" + format_fixed(s.drift_score, 4) + ">");
  });
}

// The getter of score k of kScores.
template <size_t k>
PyObject* get_score(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyBeliefReport> r(self_instance<PyBeliefReport>(self));
    // k is a compile-time index into kScores, so each instantiation reads one fixed member.
    return new_f64(r->report.scores.*kScores[k].member);
  });
}

PyObject* get_assumptions(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyBeliefReport> r(self_instance<PyBeliefReport>(self));
    const auto& items = r->report.assumptions;
    // The callback gives a view per index; the views point into the report's strings, which stay
    // alive while the borrow is held.
    return new_str_list(items.size(), [&](size_t i) { return std::string_view(items[i]); });
  });
}

// Every setter slot is null, so all attributes are read-only; entries 0 to 8 must cover all nine
// kScores rows, and the null row is the sentinel that add_getters stops at.
PyGetSetDef kGetters[] = {
    {kScores[0].attribute, get_score<0>, nullptr, nullptr, nullptr},
    {kScores[1].attribute, get_score<1>, nullptr, nullptr, nullptr},
    {kScores[2].attribute, get_score<2>, nullptr, nullptr, nullptr},
    {kScores[3].attribute, get_score<3>, nullptr, nullptr, nullptr},
    {kScores[4].attribute, get_score<4>, nullptr, nullptr, nullptr},
    {kScores[5].attribute, get_score<5>, nullptr, nullptr, nullptr},
    {kScores[6].attribute, get_score<6>, nullptr, nullptr, nullptr},
    {kScores[7].attribute, get_score<7>, nullptr, nullptr, nullptr},
    {kScores[8].attribute, get_score<8>, nullptr, nullptr, nullptr},
    {"assumptions", get_assumptions, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// kFast entries receive args, nargs and kwnames as the functions above expect; the
// "score_dict($self)\n--\n\n" docstring is the form the interpreter reads as a text signature.
PyMethodDef kMethods[] = {
    {"score_dict", as_method(score_dict), kFast, "score_dict($self)\n--\n\n"},
    {"__repr__", as_method(repr), kFast, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

nb::object register_belief_report_class(nb::handle scope) {
  // Registered without a constructor, so Python code gets instances only through
  // wrap_belief_report.
  return register_class_without_constructor<PyBeliefReport>(scope, "BeliefReport", kMethods, kGetters);
}

PyObject* wrap_belief_report(belief::BeliefReport report) {
  // The report is moved into the new object together with a default-initialised borrow flag.
  return wrap(PyBeliefReport{std::move(report), {}});
}

PyObject* belief_report(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // Two parameters with one required: `report` must be given, while `model` may be left out.
    static constexpr Signature<2> sig{"belief_report", {"report", "model"}, 1};
    auto [report_arg, model_arg] = bind(sig, args, nargs, kwnames);
    PyOsgrimReport& report = arg_instance<PyOsgrimReport>(report_arg, "report", "OsgrimReport");
    // model is null when the argument is absent; any other non-dict value raises TypeError.
    PyObject* model = arg_optional_dict(model_arg, "model");

    // The weights are converted before the report is borrowed, so the borrow covers only the
    // computation.
    const belief::BeliefModel weights = dict_to_belief_model(model);
    SharedBorrow<PyOsgrimReport> r(report);
    return wrap_belief_report(api::belief_report_from_osgrim_with_model(r->report, weights));
  });
}

}  // namespace tarvel_osgrim::python
