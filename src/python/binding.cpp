/*
 * Shared plumbing for the extension's Python entry points: binding call arguments, converting
 * between Python objects and C++ values, and turning C++ exceptions into Python errors. Failures
 * are signalled by setting the Python error indicator and throwing ErrorAlreadySet.
 * set_error_from_current_exception, called from inside a catch handler, leaves such an error in
 * place and maps nanobind and other exceptions to Python ones. raise_wrapped_error re-raises a
 * pending error as a new exception of a chosen type, chained by __cause__. It also installs
 * methods and getters on class objects from null-terminated tables, and can replace a type's
 * tp_new so Python code cannot construct instances.
 */
#include "binding.h"

#include <string>
#include <vector>

namespace tarvel_osgrim::python {

namespace {

// Null until init_panic_exception succeeds; while it is null, unknown C++ exceptions surface as
// SystemError.
PyObject* g_panic_exception = nullptr;

// Each listed nanobind exception type maps to the matching built-in Python exception, and any
// other value becomes RuntimeError.
PyObject* exception_for(nb::exception_type type) {
  switch (type) {
    case nb::exception_type::stop_iteration:
      return PyExc_StopIteration;
    case nb::exception_type::index_error:
      return PyExc_IndexError;
    case nb::exception_type::key_error:
      return PyExc_KeyError;
    case nb::exception_type::value_error:
      return PyExc_ValueError;
    case nb::exception_type::type_error:
      return PyExc_TypeError;
    case nb::exception_type::buffer_error:
      return PyExc_BufferError;
    case nb::exception_type::import_error:
      return PyExc_ImportError;
    case nb::exception_type::attribute_error:
      return PyExc_AttributeError;
    default:
      return PyExc_RuntimeError;
  }
}

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'" as the interpreter lists missing arguments.
std::string list_names(const std::vector<const char*>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // A comma follows each name only when there are more than two, and " and " goes before the
      // last name.
      if (names.size() > 2) out += ",";
      out += i + 1 == names.size() ? " and " : " ";
    }
    out += "'";
    out += names[i];
    out += "'";
  }
  return out;
}

}  // namespace

// Leaves the error indicator untouched, so the caller must already have set a Python error.
void throw_error_already_set() { throw ErrorAlreadySet{}; }

// Never returns. Invalid UTF-8 becomes replacement characters; if decoding itself fails, the error
// set by the decoder is the one that propagates.
void raise(PyObject* type, std::string_view message) {
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text != nullptr) {
    PyErr_SetObject(type, text);
    Py_DECREF(text);
  }
  throw ErrorAlreadySet{};
}

namespace {

// A type's __name__: a class made in Python (or by the binding library) keeps it apart from
// tp_name, and it may itself hold dots ("odd.name"); a static type's tp_name carries its
// module ("numpy.ndarray") before the last dot.
std::string class_name(PyTypeObject* type) {
  // For a heap type the __name__ comes from ht_name; a null or undecodable name clears the error
  // and falls back to tp_name.
  if (PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE)) {
    PyObject* name = reinterpret_cast<PyHeapTypeObject*>(type)->ht_name;
    Py_ssize_t size = 0;
    const char* text = name != nullptr ? PyUnicode_AsUTF8AndSize(name, &size) : nullptr;
    if (text != nullptr) return std::string(text, static_cast<size_t>(size));
    PyErr_Clear();
  }
  std::string_view full = type->tp_name;
  size_t dot = full.rfind('.');
  // "numpy.ndarray" gives "ndarray", and a tp_name without a dot is used whole.
  return std::string(dot == std::string_view::npos ? full : full.substr(dot + 1));
}

}  // namespace

std::string type_name(PyObject* obj) { return class_name(Py_TYPE(obj)); }

// Null before init_panic_exception has succeeded.
PyObject* panic_exception_type() { return g_panic_exception; }

bool init_panic_exception() {
  // Repeated calls keep the first type; on failure it returns false with the Python error left
  // set.
  if (g_panic_exception != nullptr) return true;
  // Derived from BaseException so that `except Exception` does not swallow a broken invariant.
  g_panic_exception = PyErr_NewExceptionWithDoc(
      "tarvel_osgrim.PanicException",
      "An internal invariant of the extension failed; the call was abandoned.", PyExc_BaseException,
      nullptr);
  return g_panic_exception != nullptr;
}

void set_error_from_current_exception() noexcept {
  try {
    // Rethrows the active exception so the handlers below can sort it; calling this outside a
    // catch handler would end the program through std::terminate.
    throw;
  } catch (const ErrorAlreadySet&) {
    // Without this, the call would return null with no exception set.
    if (!PyErr_Occurred()) {
      PyErr_SetString(PyExc_SystemError, "error return without exception set");
    }
  } catch (nb::python_error& e) {
    // restore moves the saved error back into the interpreter's indicator.
    e.restore();
  } catch (const nb::builtin_exception& e) {
    PyErr_SetString(exception_for(e.type()), e.what());
  } catch (...) {
    Failure failure = describe_current_exception();
    // Only the OutOfMemory kind becomes MemoryError; every other failure is raised as the panic
    // type with its message.
    if (failure.kind == FailureKind::OutOfMemory) {
      PyErr_NoMemory();
    } else {
      PyErr_SetString(g_panic_exception ? g_panic_exception : PyExc_SystemError,
                      failure.message.c_str());
    }
  }
}

// Ordinary means a subclass of Exception; KeyboardInterrupt, SystemExit and the
// BaseException-derived panic type are not.
bool pending_error_is_ordinary() { return PyErr_ExceptionMatches(PyExc_Exception) != 0; }

void clear_probe_error() {
  // A failed probe may be ignored only when its error is ordinary; anything else keeps
  // propagating.
  if (!pending_error_is_ordinary()) throw_error_already_set();
  PyErr_Clear();
}

namespace {

// "<qualified type name>: <str(error)>"; a name or text that cannot be had is replaced.
std::string render_error(PyObject* type, PyObject* error) {
  // Each failed lookup is cleared when it is ordinary, so the rendering can fall back to
  // placeholder text instead of failing.
  nb::object qualname = nb::steal(PyObject_GetAttrString(type, "__qualname__"));
  if (!qualname.is_valid()) clear_probe_error();
  nb::object text = nb::steal(PyObject_Str(error));
  if (!text.is_valid()) clear_probe_error();
  // A __qualname__ that is not a str gives null with no error set, which the check below handles.
  const char* q = qualname.is_valid() && PyUnicode_Check(qualname.ptr())
                      ? PyUnicode_AsUTF8(qualname.ptr())
                      : nullptr;
  if (q == nullptr && PyErr_Occurred()) clear_probe_error();
  const char* t = text.is_valid() ? PyUnicode_AsUTF8(text.ptr()) : nullptr;
  if (t == nullptr && PyErr_Occurred()) clear_probe_error();
  // An unreadable name or text falls back to the error object's own type name, as in "ValueError:
  // <exception str() failed>".
  if (q == nullptr || t == nullptr) return type_name(error) + ": <exception str() failed>";
  return std::string(q) + ": " + t;
}

}  // namespace

// Never returns. With prefix "argument 'model': " and a pending ValueError("bad"), it raises
// `type` with the message "argument 'model': ValueError: bad" and sets the ValueError as its
// __cause__.
void raise_wrapped_error(PyObject* type, std::string_view prefix) {
  if (!PyErr_Occurred()) raise(PyExc_SystemError, "conversion failed without an error");
  // Non-ordinary errors such as KeyboardInterrupt pass through unwrapped.
  if (!pending_error_is_ordinary()) throw_error_already_set();
  PyObject *inner_type_ref = nullptr, *inner_ref = nullptr, *traceback_ref = nullptr;
  PyErr_Fetch(&inner_type_ref, &inner_ref, &traceback_ref);
  // Normalising turns a bare type or plain value into an exception instance, so it can carry a
  // traceback and serve as the cause.
  PyErr_NormalizeException(&inner_type_ref, &inner_ref, &traceback_ref);
  nb::object inner_type = nb::steal(inner_type_ref);
  nb::object inner = nb::steal(inner_ref);
  nb::object traceback = nb::steal(traceback_ref);
  if (!inner.is_valid()) raise(PyExc_SystemError, "conversion failed without an error");
  // PyErr_Fetch split the traceback from the error, so it is attached again to the instance before
  // chaining.
  if (traceback.is_valid()) PyException_SetTraceback(inner.ptr(), traceback.ptr());

  const std::string message = std::string(prefix) + render_error(inner_type.ptr(), inner.ptr());
  nb::object text = nb::steal(check(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace")));
  nb::object outer = nb::steal(check(PyObject_CallOneArg(type, text.ptr())));
  // PyException_SetCause takes over the reference it is given, hence release() rather than a
  // borrowed pointer.
  PyException_SetCause(outer.ptr(), inner.release().ptr());
  PyErr_SetObject(type, outer.ptr());
  throw_error_already_set();
}

// Follows the vectorcall layout: args holds the nargs positional values, followed by one value per
// name in kwnames. Each out slot ends holding a borrowed argument, or null for an optional
// parameter that was not given; only the first n_required parameters must be filled.
void bind_arguments(const char* name, const char* const* params, size_t n_params, size_t n_required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out) {
  for (size_t i = 0; i < n_params; ++i) out[i] = nullptr;
  size_t n_pos = static_cast<size_t>(nargs);
  if (n_pos > n_params) {
    // For "f" with two parameters, one required and three given: "f() takes from 1 to 2 positional
    // arguments but 3 were given".
    std::string takes = n_required == n_params ? std::to_string(n_params)
                                               : "from " + std::to_string(n_required) + " to " +
                                                     std::to_string(n_params);
    std::string msg = std::string(name) + "() takes " + takes + " positional argument" +
                      (n_params == 1 && n_required == n_params ? "" : "s") + " but " +
                      std::to_string(n_pos) + (n_pos == 1 ? " was" : " were") + " given";
    raise(PyExc_TypeError, msg);
  }
  for (size_t i = 0; i < n_pos; ++i) out[i] = args[i];

  Py_ssize_t n_kw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < n_kw; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    // Starting at n_params marks the keyword as unmatched until a parameter name compares equal.
    size_t slot = n_params;
    for (size_t i = 0; i < n_params; ++i) {
      if (PyUnicode_CompareWithASCIIString(key, params[i]) == 0) {
        slot = i;
        break;
      }
    }
    if (slot == n_params) {
      // %U formats the key object itself, as the interpreter does.
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", name, key);
      throw_error_already_set();
    }
    // The slot was already filled, either by a positional argument or by an earlier keyword.
    if (out[slot] != nullptr) {
      raise(PyExc_TypeError,
            std::string(name) + "() got multiple values for argument '" + params[slot] + "'");
    }
    // The keyword values follow the nargs positional values, in kwnames order.
    out[slot] = args[nargs + k];
  }

  std::vector<const char*> missing;
  // Missing names are gathered in parameter order, so one error lists all of them.
  for (size_t i = 0; i < n_required; ++i) {
    if (out[i] == nullptr) missing.push_back(params[i]);
  }
  if (!missing.empty()) {
    raise(PyExc_TypeError, std::string(name) + "() missing " + std::to_string(missing.size()) +
                               " required positional argument" + (missing.size() == 1 ? "" : "s") +
                               ": " + list_names(missing));
  }
}

// Converts a tuple-and-dict call into the vectorcall layout: the tuple's items followed by the
// dict's values, with a new tuple of the dict's keys in the same order. The out slots borrow from
// args and kwargs, not from `flat`.
void bind_tuple_arguments(const char* name, const char* const* params, size_t n_params,
                          size_t n_required, PyObject* args, PyObject* kwargs, PyObject** out) {
  std::vector<PyObject*> flat;
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
  nb::object kwnames;
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
    kwnames = nb::steal(check(PyTuple_New(PyDict_GET_SIZE(kwargs))));
    Py_ssize_t pos = 0, k = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      // PyTuple_SET_ITEM takes over a reference, so each key gets its own new one.
      PyTuple_SET_ITEM(kwnames.ptr(), k++, Py_NewRef(key));
      flat.push_back(value);
    }
  }
  // With no keywords kwnames stays null, which bind_arguments reads as zero keywords.
  bind_arguments(name, params, n_params, n_required, flat.data(), nargs, kwnames.ptr(), out);
}

void raise_argument_error(const char* param, std::string_view message) {
  raise(PyExc_TypeError, std::string("argument '") + param + "': " + std::string(message));
}

// For example: "'list' object cannot be converted to 'dict'".
std::string cannot_convert(PyObject* obj, std::string_view target) {
  return "'" + type_name(obj) + "' object cannot be converted to '" + std::string(target) + "'";
}

PyObject* arg_dict(PyObject* arg, const char* param) {
  if (!PyDict_Check(arg)) raise_argument_error(param, cannot_convert(arg, "dict"));
  return arg;
}

PyObject* arg_optional_dict(PyObject* arg, const char* param) {
  if (absent(arg)) return nullptr;
  return arg_dict(arg, param);
}

std::string arg_str(PyObject* arg, const char* param, std::string_view fallback) {
  // Only a missing argument gets the fallback; an explicit None fails the str check and raises
  // TypeError.
  if (arg == nullptr) return std::string(fallback);
  if (!PyUnicode_Check(arg)) raise_argument_error(param, cannot_convert(arg, "str"));
  return extract_str(arg);
}

std::optional<std::string> arg_optional_str(PyObject* arg, const char* param) {
  if (absent(arg)) return std::nullopt;
  return arg_str(arg, param, "");
}

bool arg_bool(PyObject* arg, const char* param, bool fallback) {
  if (arg == nullptr) return fallback;
  if (!PyBool_Check(arg)) raise_argument_error(param, cannot_convert(arg, "bool"));
  // Only True and False pass PyBool_Check, so 0 and 1 are refused.
  return arg == Py_True;
}

uint64_t arg_u64(PyObject* arg, const char* param) {
  // Accepts int and any object with __index__, and refuses float; a negative value raises
  // OverflowError from extract_u64.
  if (!PyIndex_Check(arg)) raise_argument_error(param, cannot_convert(arg, "int"));
  return extract_u64(arg);
}

std::vector<std::string> arg_str_list(PyObject* arg, const char* param) {
  std::vector<std::string> out;
  if (arg == nullptr) return out;
  for_each_item(arg, param, [&](PyObject* item) {
    // Each item must be a str; the first one that is not raises TypeError naming the parameter.
    if (!PyUnicode_Check(item)) raise_argument_error(param, cannot_convert(item, "str"));
    out.push_back(extract_str(item));
  });
  return out;
}

std::vector<uint64_t> arg_u64_list(PyObject* arg, const char* param) {
  std::vector<uint64_t> out;
  if (arg == nullptr) return out;
  for_each_item(arg, param, [&](PyObject* item) { out.push_back(arg_u64(item, param)); });
  return out;
}

nb::object dict_lookup(PyObject* dict, const char* key) {
  nb::object name = nb::steal(check(PyUnicode_FromString(key)));
  PyObject* value = PyDict_GetItemWithError(dict, name.ptr());
  if (value == nullptr && PyErr_Occurred()) throw_error_already_set();
  // A missing key yields an object holding null, and only a failed lookup raises.
  return nb::borrow(value);
}

std::string extract_str(PyObject* obj) {
  if (!PyUnicode_Check(obj)) raise(PyExc_TypeError, cannot_convert(obj, "str"));
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(obj, &size);
  // Fails for strings that cannot be encoded in UTF-8, such as those holding lone surrogates.
  if (data == nullptr) throw_error_already_set();
  return std::string(data, static_cast<size_t>(size));
}

int64_t extract_i64(PyObject* obj) {
  // Exact ints take a fast path; other objects go through __index__, and any value out of the
  // 64-bit range raises OverflowError.
  if (PyLong_CheckExact(obj)) {
    long long v = PyLong_AsLongLong(obj);
    // -1 is both a valid result and the error signal, so only a set error means failure.
    if (v == -1 && PyErr_Occurred()) throw_error_already_set();
    return v;
  }
  PyObject* index = check(PyNumber_Index(obj));
  long long v = PyLong_AsLongLong(index);
  Py_DECREF(index);
  if (v == -1 && PyErr_Occurred()) throw_error_already_set();
  return v;
}

uint64_t extract_u64(PyObject* obj) {
  PyObject* index = check(PyNumber_Index(obj));
  unsigned long long v = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  // The error signal of PyLong_AsUnsignedLongLong is -1 cast to unsigned, so only a set error
  // tells it apart from the largest value.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_error_already_set();
  return v;
}

double extract_f64(PyObject* obj) {
  // Exact floats are read directly; other objects convert through PyFloat_AsDouble, where -1.0 is
  // again ambiguous.
  if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) throw_error_already_set();
  return v;
}

PyObject* new_str(std::string_view text) {
  // The bytes are decoded as strict UTF-8, so invalid input raises UnicodeDecodeError.
  return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

PyObject* new_u64(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }

void add_methods(nb::handle type, PyMethodDef* defs) {
  // Stops at the sentinel entry with a null name, like the one ending kMethods in
  // belief_object.cpp.
  for (PyMethodDef* def = defs; def->ml_name != nullptr; ++def) {
    PyObject* descr = check(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.ptr()), def));
    // Setting the attribute takes its own reference, so the descriptor is released whether or not
    // it succeeded.
    int rc = PyObject_SetAttrString(type.ptr(), def->ml_name, descr);
    Py_DECREF(descr);
    if (rc != 0) throw_error_already_set();
  }
}

void add_getters(nb::handle type, PyGetSetDef* defs) {
  for (PyGetSetDef* def = defs; def->name != nullptr; ++def) {
    // Stops at the sentinel entry with a null name, like the one ending kGetters in
    // belief_object.cpp.
    PyObject* descr = check(PyDescr_NewGetSet(reinterpret_cast<PyTypeObject*>(type.ptr()), def));
    int rc = PyObject_SetAttrString(type.ptr(), def->name, descr);
    Py_DECREF(descr);
    if (rc != 0) throw_error_already_set();
  }
}

namespace {

PyObject* refused_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyErr_SetString(PyExc_TypeError,
                  ("No constructor defined for " + class_name(type)).c_str());
  return nullptr;
}

}  // namespace

void refuse_allocation(nb::handle type) {
  PyTypeObject* tp = reinterpret_cast<PyTypeObject*>(type.ptr());
  tp->tp_new = refused_new;
  // PyType_Modified makes the interpreter drop cached lookups for the type after a slot changes.
  PyType_Modified(tp);
}

void require_initialized(PyObject* obj) {
  // Refuses objects that nanobind has not yet marked as holding a constructed C++ instance.
  if (!nb::inst_ready(nb::handle(obj))) {
    raise(PyExc_TypeError, type_name(obj) + " object is not initialized");
  }
}

// Never returns; raises RuntimeError("Already borrowed").
void raise_already_borrowed() { raise(PyExc_RuntimeError, "Already borrowed"); }

}  // namespace tarvel_osgrim::python
