/*
 * Exposes "OsgrimReport" to Python, plus the module functions that make or serialise one.
 * validate_dataframe converts a column dict and option overrides to core types and validates,
 * while parse_report_json reads JSON text; both end in wrap_report, which moves the report into a
 * new Python object. Methods and getters each take a SharedBorrow on the wrapped report and build
 * a new value from it: JSON text, the findings' codes, severity counts, or the input's row and
 * column counts. new_code_list also serves policy and temporal results.
 */
#include "report_object.h"

#include <span>
#include <string>
#include <string_view>

#include "binding.h"
#include "convert_frame.h"
#include "convert_options.h"
#include "tarvel/api.h"
#include "tarvel/json.h"

namespace tarvel_osgrim::python {

namespace {

PyObject* to_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"OsgrimReport.to_json", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    return new_str(emit_osgrim_report_json(r->report));
  });
}

PyObject* finding_codes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"OsgrimReport.finding_codes", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    return new_code_list(r->report.findings);
  });
}

// With 3 findings, 1 warning and 2 errors this yields "<OsgrimReport n_findings=3 info=0 notice=0
// warning=1 error=2>".
PyObject* repr(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"OsgrimReport.__repr__", {}, 0};
    bind(sig, args, nargs, kwnames);
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    const SeverityCounts& c = r->report.counts;
    std::string text = "<OsgrimReport n_findings=" + std::to_string(r->report.findings.size()) +
                       " info=" + std::to_string(c.info) + " notice=" + std::to_string(c.notice) +
                       " warning=" + std::to_string(c.warning) +
                       " error=" + std::to_string(c.error) + ">";
    return new_str(text);
  });
}

PyObject* get_n_findings(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    return new_u64(r->report.findings.size());
  });
}

PyObject* get_severity_counts(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    const SeverityCounts& c = r->report.counts;
    // A fresh dict is built on each access, so changing it in Python leaves the report untouched.
    nb::object dict = nb::steal(check(PyDict_New()));
    // The keys are set in this fixed order, which is the dict's iteration order.
    const std::pair<const char*, uint64_t> entries[] = {
        {"info", c.info}, {"notice", c.notice}, {"warning", c.warning}, {"error", c.error}};
    for (const auto& [key, count] : entries) {
      nb::object value = nb::steal(new_u64(count));
      if (PyDict_SetItemString(dict.ptr(), key, value.ptr()) != 0) throw_error_already_set();
    }
    // release hands the new reference to the caller; without it the nb::object would drop it on
    // return.
    return dict.release().ptr();
  });
}

PyObject* get_n_rows(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    return new_u64(r->report.input.n_rows);
  });
}

PyObject* get_n_cols(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyOsgrimReport> r(self_instance<PyOsgrimReport>(self));
    return new_u64(r->report.input.n_cols);
  });
}

PyMethodDef kMethods[] = {
    {"to_json", as_method(to_json), kFast, "to_json($self)\n--\n\n"},
    {"finding_codes", as_method(finding_codes), kFast, "finding_codes($self)\n--\n\n"},
    {"__repr__", as_method(repr), kFast, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kGetters[] = {
    {"n_findings", get_n_findings, nullptr, nullptr, nullptr},
    {"severity_counts", get_severity_counts, nullptr, nullptr, nullptr},
    {"n_rows", get_n_rows, nullptr, nullptr, nullptr},
    {"n_cols", get_n_cols, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

nb::object register_osgrim_report_class(nb::handle scope) {
  return register_class_without_constructor<PyOsgrimReport>(scope, "OsgrimReport", kMethods, kGetters);
}

// One str per finding in order, duplicates kept; the vector overload below builds the same list.
PyObject* new_code_list(std::span<const ValidationFinding> findings) {
  return new_str_list(findings.size(), [&](size_t i) { return findings[i].code; });
}

PyObject* new_code_list(const std::vector<ValidationFinding>& findings) {
  return new_str_list(findings.size(), [&](size_t i) { return findings[i].code; });
}

// The report is taken by value and moved into the new object, whose BorrowFlag starts fresh.
PyObject* wrap_report(OsgrimReport report) { return wrap(PyOsgrimReport{std::move(report), {}}); }

PyObject* validate_dataframe(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  return guarded([&] {
    // Only data is required; label falls back to "dataset" and options to None.
    static constexpr Signature<3> sig{"validate_dataframe", {"data", "label", "options"}, 1};
    auto [data_arg, label_arg, options_arg] = bind(sig, args, nargs, kwnames);
    PyObject* data = arg_dict(data_arg, "data");
    std::string label = arg_str(label_arg, "label", "dataset");
    PyObject* options = arg_optional_dict(options_arg, "options");

    DataFrame frame = dict_to_dataframe(data);
    // The label travels inside the validate options, so it reaches the report through them.
    ValidateOptions validate_options = dict_to_validate_options(options, label);
    return wrap_report(api::validate(frame, validate_options));
  });
}

PyObject* emit_report_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<1> sig{"emit_report_json", {"report"}, 1};
    auto [report_arg] = bind(sig, args, nargs, kwnames);
    SharedBorrow<PyOsgrimReport> r(
        arg_instance<PyOsgrimReport>(report_arg, "report", "OsgrimReport"));
    return new_str(emit_osgrim_report_json(r->report));
  });
}

PyObject* parse_report_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<1> sig{"parse_report_json", {"json"}, 1};
    auto [json_arg] = bind(sig, args, nargs, kwnames);
    // Only a str is accepted; bytes and any other type raise an argument error naming "json".
    if (json_arg == nullptr || !PyUnicode_Check(json_arg)) {
      raise_argument_error("json", cannot_convert(json_arg, "str"));
    }
    Py_ssize_t size = 0;
    // The UTF-8 buffer belongs to the str object and lives as long as it does; passing the size
    // keeps embedded NUL characters, and a str that cannot be encoded returns nullptr with the
    // error already set.
    const char* data = PyUnicode_AsUTF8AndSize(json_arg, &size);
    if (data == nullptr) throw_error_already_set();
    auto parsed = parse_osgrim_report_json(std::string_view(data, static_cast<size_t>(size)));
    // Any parse failure surfaces as ValueError carrying the parser's message.
    if (!parsed.ok()) raise(PyExc_ValueError, parsed.error());
    return wrap_report(std::move(parsed).value());
  });
}

}  // namespace tarvel_osgrim::python
