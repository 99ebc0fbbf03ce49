/*
 * Exposes a core causal guardrail report to Python as the class CausalGuardrailReport, which has
 * no constructor, together with the module function causal_guardrail that builds one.
 * causal_guardrail checks its five arguments in parameter order and converts the data dict into a
 * DataFrame and the optional config dict into CausalConfig. It then runs the core guardrail and
 * wraps the result in a new object. Every method and getter reaches the report through
 * self_instance under a shared borrow, so none of them can run while an exclusive borrow is held.
 */
#include "causal_object.h"

#include <optional>
#include <string>
#include <utility>

#include "binding.h"
#include "convert_frame.h"
#include "convert_options.h"

namespace tarvel_osgrim::python {

namespace {

using causal::CausalConfig;
using causal::CausalMode;

// Takes no arguments, but still runs through bind so that any positional or keyword argument
// raises the usual TypeError; the result lists display names in the report's warning order.
PyObject* warning_kinds(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"CausalGuardrailReport.warning_kinds", {}, 0};
    bind(sig, args, nargs, kwnames);
    // The shared borrow lasts until the list is built, so an exclusive borrow taken meanwhile
    // would be refused.
    SharedBorrow<PyCausalGuardrailReport> r(self_instance<PyCausalGuardrailReport>(self));
    const auto& warnings = r->report.warnings;
    return new_str_list(warnings.size(), [&](size_t i) {
      return causal::warning_kind_display_name(warnings[i].kind);
    });
  });
}

// A read-only count of the owned report.
template <uint64_t (*Count)(const causal::CausalGuardrailReport&)>
PyObject* get_count(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyCausalGuardrailReport> r(self_instance<PyCausalGuardrailReport>(self));
    return new_u64(Count(r->report));
  });
}

// Each counter is instantiated into get_count through kGetters, giving one getter per count.
uint64_t n_warnings(const causal::CausalGuardrailReport& r) { return r.warnings.size(); }
uint64_t n_correlations(const causal::CausalGuardrailReport& r) { return r.correlations.size(); }
uint64_t n_confounder_hints(const causal::CausalGuardrailReport& r) {
  return r.confounder_hints.size();
}

// The docstring opens with the text signature followed by "--", which keeps the signature visible
// to introspection.
PyMethodDef kMethods[] = {
    {"warning_kinds", as_method(warning_kinds), kFast, "warning_kinds($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// A null setter makes each entry read-only.
PyGetSetDef kGetters[] = {
    {"n_warnings", get_count<n_warnings>, nullptr, nullptr, nullptr},
    {"n_correlations", get_count<n_correlations>, nullptr, nullptr, nullptr},
    {"n_confounder_hints", get_count<n_confounder_hints>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The guardrail settings: the defaults, overridden by the keys the dict holds. `config` may
// be NULL (no dict). A present key whose value does not convert raises that conversion's error.
CausalConfig dict_to_causal_config(PyObject* config) {
  CausalConfig out;
  if (config == nullptr) return out;
  read_setting(config, "strong_correlation_threshold", out.strong_correlation_threshold);
  read_setting(config, "confounder_threshold", out.confounder_threshold);
  // Only the exact texts "default" and "observational_only" are accepted, so "Default" raises
  // ValueError; a non-str value raises TypeError from extract_str.
  if (nb::object v = dict_lookup(config, "mode"); v.is_valid()) {
    const std::string mode = extract_str(v.ptr());
    if (mode == "default") {
      out.mode = CausalMode::Default;
    } else if (mode == "observational_only") {
      out.mode = CausalMode::ObservationalOnly;
    } else {
      raise(PyExc_ValueError,
            "unknown causal mode `" + mode + "`; expected `default` or `observational_only`");
    }
  }
  // A present list replaces the default keywords as a whole, and every element must be a str.
  if (nb::object v = dict_lookup(config, "causal_keywords"); v.is_valid()) {
    out.causal_keywords = extract_vec(v.ptr(), extract_str);
  }
  return out;
}

}  // namespace

nb::object register_causal_guardrail_report_class(nb::handle scope) {
  return register_class_without_constructor<PyCausalGuardrailReport>(scope, "CausalGuardrailReport",
                                                                     kMethods, kGetters);
}

PyObject* causal_guardrail(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<5> sig{"causal_guardrail",
                                      {"data", "target_column", "causal_config", "label_text",
                                       "interpret_model_explanation_as_causal"},
                                      1};
    auto [data_arg, target_arg, config_arg, label_arg, explain_arg] =
        bind(sig, args, nargs, kwnames);
    // Each argument is checked before any conversion, so a wrong target_column type is reported
    // even when the data would also fail.
    PyObject* data = arg_dict(data_arg, "data");
    std::optional<std::string> target = arg_optional_str(target_arg, "target_column");
    PyObject* config = arg_optional_dict(config_arg, "causal_config");
    std::optional<std::string> label = arg_optional_str(label_arg, "label_text");
    bool explain = arg_bool(explain_arg, "interpret_model_explanation_as_causal", false);

    // The frame is converted before the settings, so a bad column is raised ahead of a bad config
    // value.
    DataFrame frame = dict_to_dataframe(data);
    CausalConfig settings = dict_to_causal_config(config);
    // The empty braces start the new object with no borrow held.
    return wrap(PyCausalGuardrailReport{
        causal::causal_guardrail(frame, target, settings, label, explain), {}});
  });
}

}  // namespace tarvel_osgrim::python
