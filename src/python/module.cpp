// The extension module's entry: one module object per process, registered in a fixed order.
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "belief_object.h"
#include "binding.h"
#include "causal_object.h"
#include "drift_object.h"
#include "lineage_object.h"
#include "policy_object.h"
#include "report_object.h"
#include "streaming_object.h"
#include "temporal.h"
#include "validate_and_compare.h"

namespace tarvel_osgrim::python {
namespace {

// The module functions in registration order. Each doc starts with the text signature, so
// that inspect.signature works on the built-in function. A function joins the module by
// enabling its row here.
PyMethodDef kFunctions[] = {
    {"validate_dataframe", as_method(validate_dataframe), kFast,
     "validate_dataframe(data, label=\"dataset\", options=None)\n--\n\n"
     "Validate a single DataFrame.\n"
     "\n"
     "`data`        \u2014 dict mapping column name to numpy array (f64/i64/bool/f32/i32)\n"
     "                or Python list (float/int/str/bool).\n"
     "`label`       \u2014 dataset label that lands in the report (default \"dataset\").\n"
     "`options`     \u2014 optional dict of ValidateOptions overrides (e.g.\n"
     "                `{\"null_masks\": {\"col\": [3, 7, 12]}}`)."},
    {"compare_drift", as_method(compare_drift), kFast,
     "compare_drift(train, test, drift_config=None)\n--\n\n"
     "Compare two DataFrames (train vs test) and emit an InductionRiskReport."},
    {"validate_and_compare", as_method(validate_and_compare), kFast,
     "validate_and_compare(train, test, label=\"dataset\", options=None, drift_config=None)"
     "\n--\n\nCombined validate + drift + belief."},
    {"belief_report", as_method(belief_report), kFast, "belief_report(report, model=None)\n--\n\n"},
    {"causal_guardrail", as_method(causal_guardrail), kFast,
     "causal_guardrail(data, target_column=None, causal_config=None, label_text=None, "
     "interpret_model_explanation_as_causal=False)\n--\n\n"},
    {"detect_temporal_issues", as_method(detect_temporal_issues), kFast,
     "detect_temporal_issues(data, time_col, config=None)\n--\n\n"},
    {"emit_report_json", as_method(emit_report_json), kFast, "emit_report_json(report)\n--\n\n"},
    {"parse_report_json", as_method(parse_report_json), kFast, "parse_report_json(json)\n--\n\n"},
    {"make_audit_event", as_method(make_audit_event), kFast,
     "make_audit_event(run_label, seq, kind, subject_id, note)\n--\n\n"
     "Construct an audit event. Monotonicity (seq strictly increasing per\n"
     "run_label) is the caller's responsibility \u2014 use `LineageBuilder` for\n"
     "automatic seq assignment, or validate via `LineageGraph.validate_audit_monotonic`."},
    {"apply_policy", as_method(apply_policy), kFast,
     "apply_policy(report, policy)\n--\n\n"
     "Apply a policy to a OsgrimReport. The policy is a dict like:\n"
     "`{\"suppressions\": [{\"code\": \"E9001\", \"column\": \"phone\", \"reason\": \"ack\"}],\n"
     "  \"owners\": [{\"team\": \"data\", \"code\": \"E9072\"}],\n"
     "  \"requirements\": [{\"code\": \"E9001\", \"operator\": \"eq_zero\", "
     "\"threshold\": 0}]}`"},
    {nullptr, nullptr, 0, nullptr},
};

struct ClassEntry {
  const char* name;
  nb::object (*create)(nb::handle scope);
};

// The classes in registration order; a class joins the module by enabling its row here.
const ClassEntry kClasses[] = {
    {"OsgrimReport", register_osgrim_report_class},
    {"InductionRiskReport", register_induction_risk_report_class},
    {"BeliefReport", register_belief_report_class},
    {"CausalGuardrailReport", register_causal_guardrail_report_class},
    {"StreamingValidator", register_streaming_validator_class},
    {"LineageBuilder", register_lineage_builder_class},
    {"LineageGraph", register_lineage_graph_class},
    {"AuditEvent", register_audit_event_class},
    {"PolicyResult", register_policy_result_class},
};

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "_tarvel_osgrim",
    "",
    // m_size 0 (not -1): a repeated import calls PyInit again, which hands back the cached
    // object, instead of building a fresh module from a copy of the first one's dict.
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The public package that re-exports this module's names.
constexpr const char* kPackage = "tarvel_osgrim";

std::atomic<int64_t> g_interpreter{-1};
PyObject* g_module = nullptr;
// Keeps the binding library's state alive for the life of the process (see register_module).
PyObject* g_binding_anchor = nullptr;

// Appends `name` to the module's __all__, then sets the attribute.
void add_name(PyObject* module, const char* name, PyObject* value) {
  nb::object all = nb::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all.is_valid()) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_error_already_set();
    PyErr_Clear();
    all = nb::steal(check(PyList_New(0)));
    if (PyObject_SetAttrString(module, "__all__", all.ptr()) != 0) throw_error_already_set();
  }
  nb::object text = nb::steal(check(PyUnicode_FromString(name)));
  if (PyList_Append(all.ptr(), text.ptr()) != 0) throw_error_already_set();
  if (PyObject_SetAttrString(module, name, value) != 0) throw_error_already_set();
}

// Sets up the binding library on the module; its anchor capsule leaves the module dict so
// the module shows only its own names.
void init_binding_library(PyObject* module) {
  if (!nb::register_module(nb::handle(module))) throw_error_already_set();
  PyObject* dict = PyModule_GetDict(module);
  PyObject* anchor = PyDict_GetItemString(dict, "__nanobind_internals__");
  if (anchor != nullptr) {
    Py_XSETREF(g_binding_anchor, Py_NewRef(anchor));
    if (PyDict_DelItemString(dict, "__nanobind_internals__") != 0) throw_error_already_set();
  }
}

// Gives a type the internal name "tarvel_osgrim.<Class>" that the interpreter's own messages
// print. Before Python 3.12 the binding library leaves the bare class name there. The text is
// never freed, like the type itself.
void qualify_type_name(nb::handle type, const char* package, const char* name) {
  std::string full = std::string(package) + "." + name;
  char* text = new char[full.size() + 1];
  std::memcpy(text, full.c_str(), full.size() + 1);
  reinterpret_cast<PyTypeObject*>(type.ptr())->tp_name = text;
  PyType_Modified(reinterpret_cast<PyTypeObject*>(type.ptr()));
}

void register_all(PyObject* module) {
  init_binding_library(module);
  if (!init_panic_exception()) throw_error_already_set();

  // Functions and classes name the public package as their module: pickle and process pools
  // import that name to find them, and "_tarvel_osgrim" alone is not importable.
  nb::object module_name = nb::steal(check(PyUnicode_FromString(kPackage)));
  for (PyMethodDef* def = kFunctions; def->ml_name != nullptr; ++def) {
    nb::object fn = nb::steal(check(PyCFunction_NewEx(def, module, module_name.ptr())));
    add_name(module, def->ml_name, fn.ptr());
  }

  // Types are named after the public package ("tarvel_osgrim.OsgrimReport") while they live
  // in this module, so they are created under a scope that carries the package's name.
  nb::object scope = nb::steal(check(PyModule_New(kPackage)));
  for (const ClassEntry& entry : kClasses) {
    nb::object type = entry.create(scope);
    qualify_type_name(type, kPackage, entry.name);
    add_name(module, entry.name, type.ptr());
  }

  nb::object version = nb::steal(check(PyUnicode_FromString("0.1.0")));
  add_name(module, "__version__", version.ptr());
  nb::object core_version = nb::steal(check(PyUnicode_FromString("0.1.1")));
  add_name(module, "__rust_crate_version__", core_version.ptr());
}

PyObject* init_module() {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (id == -1 && PyErr_Occurred()) return nullptr;
  int64_t expected = -1;
  if (!g_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "_tarvel_osgrim does not support sub-interpreters: it was first imported "
                    "by another interpreter of this process");
    return nullptr;
  }
  if (g_module != nullptr) return Py_NewRef(g_module);

  PyObject* module = PyModule_Create(&g_module_def);
  if (module == nullptr) return nullptr;
  try {
    register_all(module);
  } catch (...) {
    set_error_from_current_exception();
    Py_DECREF(module);
    return nullptr;
  }
  g_module = module;  // the cache keeps this reference for the life of the process
  return Py_NewRef(module);
}

}  // namespace
}  // namespace tarvel_osgrim::python

// The module's only exported entry.
PyMODINIT_FUNC PyInit__tarvel_osgrim() { return tarvel_osgrim::python::init_module(); }
