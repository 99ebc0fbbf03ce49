// dict_to_policy: reading a policy dict key by key, in a fixed order, stopping at the first error.
#include "convert_policy.h"

#include <optional>
#include <string>
#include <utility>

#include "binding.h"

namespace tarvel_osgrim::python {
namespace {

using policy::ColumnMatcher;

// Calls read(rule) for each element of the list under `key`, in list order; an absent key is
// an empty list. The list and the element are held meanwhile, and the length is read again
// each step: reading a rule may run Python code that changes the list.
template <class Read>
void for_each_rule(PyObject* policy, const char* key, Read&& read) {
  nb::object list = dict_lookup(policy, key);
  if (!list.is_valid()) return;
  if (!PyList_Check(list.ptr())) raise(PyExc_TypeError, cannot_convert(list.ptr(), "list"));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.ptr()); ++i) {
    nb::object rule = nb::borrow(PyList_GET_ITEM(list.ptr(), i));
    if (!PyDict_Check(rule.ptr())) raise(PyExc_TypeError, cannot_convert(rule.ptr(), "dict"));
    read(rule.ptr());
  }
}

// A str the rule must give; ValueError `missing` when the key is absent.
std::string required_str(PyObject* rule, const char* key, const char* missing) {
  nb::object value = dict_lookup(rule, key);
  if (!value.is_valid()) raise(PyExc_ValueError, missing);
  return extract_str(value.ptr());
}

// A str, or nothing when the key is absent or None.
std::optional<std::string> optional_str(PyObject* rule, const char* key) {
  nb::object value = dict_lookup(rule, key);
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  return extract_str(value.ptr());
}

// "column": a pattern, or any column when absent or None.
ColumnMatcher column_matcher(PyObject* rule) {
  std::optional<std::string> pattern = optional_str(rule, "column");
  return pattern ? ColumnMatcher::from_pattern(std::move(*pattern)) : ColumnMatcher{};
}

policy::SuppressionRule suppression_rule(PyObject* rule) {
  policy::SuppressionRule out;
  out.code = required_str(rule, "code", "SuppressionRule needs `code`");
  if (nb::object reason = dict_lookup(rule, "reason"); reason.is_valid()) {
    out.reason = extract_str(reason.ptr());
  }
  out.column = column_matcher(rule);
  return out;
}

policy::OwnerRule owner_rule(PyObject* rule) {
  policy::OwnerRule out;
  out.team = required_str(rule, "team", "OwnerRule needs `team`");
  out.code = optional_str(rule, "code");
  out.column = column_matcher(rule);
  return out;
}

policy::RequiredFindingRule requirement_rule(PyObject* rule) {
  policy::RequiredFindingRule out;
  out.code = required_str(rule, "code", "RequiredFindingRule needs `code`");
  if (nb::object op = dict_lookup(rule, "operator"); op.is_valid()) {
    auto parsed = policy::parse_requirement_operator(extract_str(op.ptr()));
    if (!parsed.ok()) raise(PyExc_ValueError, parsed.error());
    out.op = parsed.value();
  }
  if (nb::object threshold = dict_lookup(rule, "threshold"); threshold.is_valid()) {
    out.threshold = extract_u64(threshold.ptr());
  }
  out.owner = optional_str(rule, "owner");
  return out;
}

}  // namespace

policy::Policy dict_to_policy(PyObject* dict) {
  policy::Policy out;
  for_each_rule(dict, "suppressions",
                [&](PyObject* rule) { out.suppressions.push_back(suppression_rule(rule)); });
  for_each_rule(dict, "owners", [&](PyObject* rule) { out.owners.push_back(owner_rule(rule)); });
  for_each_rule(dict, "requirements",
                [&](PyObject* rule) { out.requirements.push_back(requirement_rule(rule)); });
  return out;
}

}  // namespace tarvel_osgrim::python
