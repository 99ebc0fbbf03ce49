/*
 * Exposes policy results to Python: apply_policy turns a policy dict into core rules, applies them
 * to a report object's findings and wraps the outcome as a "PolicyResult". The class has no
 * constructor, so results come only from apply_policy. Each method and getter binds no arguments,
 * takes a SharedBorrow on the wrapped result and reads from it. The templates bool_query and
 * get_length produce one function per member pointer, so another yes/no method or list count is
 * one more table row.
 */
#include "policy_object.h"

#include <utility>

#include "binding.h"
#include "convert_policy.h"
#include "report_object.h"

namespace tarvel_osgrim::python {

namespace {

// The names sit in named arrays rather than literals because a const char* template argument must
// point to an object with linkage, and a string literal cannot be one.
constexpr char kGateFails[] = "PolicyResult.gate_fails";
constexpr char kAllSatisfied[] = "PolicyResult.all_requirements_satisfied";

// A method without arguments answering a yes/no question about the result.
template <const char* Name, bool (policy::PolicyResult::*Query)() const>
PyObject* bool_query(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{Name, {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyPolicyResult> r(self_instance<PyPolicyResult>(self));
    // The member-function pointer is called on the borrowed result, and Py_NewRef gives the caller
    // its own reference to the True or False singleton.
    return Py_NewRef((r->result.*Query)() ? Py_True : Py_False);
  });
}

PyObject* remaining_codes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"PolicyResult.remaining_codes", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyPolicyResult> r(self_instance<PyPolicyResult>(self));
    return new_code_list(r->result.remaining);
  });
}

// A getter of the length of one of the result's lists.
template <auto Member>
PyObject* get_length(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyPolicyResult> r(self_instance<PyPolicyResult>(self));
    // The member pointer picks which list of the result is measured, and its size_t size becomes a
    // Python int.
    return new_u64((r->result.*Member).size());
  });
}

PyMethodDef kMethods[] = {
    {"gate_fails", as_method(bool_query<kGateFails, &policy::PolicyResult::gate_fails>), kFast,
     "gate_fails($self)\n--\n\n"},
    {"all_requirements_satisfied",
     as_method(bool_query<kAllSatisfied, &policy::PolicyResult::all_requirements_satisfied>), kFast,
     "all_requirements_satisfied($self)\n--\n\n"},
    {"remaining_codes", as_method(remaining_codes), kFast, "remaining_codes($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Every setter slot is nullptr, so these attributes are read-only from Python.
PyGetSetDef kGetters[] = {
    {"n_suppressed", get_length<&policy::PolicyResult::suppressed>, nullptr, nullptr, nullptr},
    {"n_remaining", get_length<&policy::PolicyResult::remaining>, nullptr, nullptr, nullptr},
    {"n_attributions", get_length<&policy::PolicyResult::attributions>, nullptr, nullptr,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

nb::object register_policy_result_class(nb::handle scope) {
  return register_class_without_constructor<PyPolicyResult>(scope, "PolicyResult", kMethods, kGetters);
}

PyObject* apply_policy(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<2> sig{"apply_policy", {"report", "policy"}, 2};
    auto [report_arg, policy_arg] = bind(sig, args, nargs, kwnames);
    PyOsgrimReport& report = arg_instance<PyOsgrimReport>(report_arg, "report", "OsgrimReport");
    PyObject* policy_dict = arg_dict(policy_arg, "policy");
    // The dict is converted before the report is borrowed, so the borrow covers only the apply
    // step.
    policy::Policy rules = dict_to_policy(policy_dict);
    SharedBorrow<PyOsgrimReport> r(report);
    // The new result owns the policy outcome, and its BorrowFlag starts fresh, not shared with the
    // report's.
    return wrap(PyPolicyResult{policy::apply_policy(r->report.findings, rules), {}});
  });
}

}  // namespace tarvel_osgrim::python
