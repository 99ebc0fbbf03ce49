// The binding layer's shared conduct at the Python boundary: argument binding, conversion
// errors, failure translation, borrowing core values out of Python objects and wrapping them.
#pragma once

#include <nanobind/nanobind.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "borrow_flag.h"
#include "failure.h"

namespace tarvel_osgrim::python {

namespace nb = nanobind;

// Signature of every module function and method: METH_FASTCALL | METH_KEYWORDS.
using FastFunction = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);

// The flags of every method table entry that holds a FastFunction.
constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;

// A FastFunction in the slot type of PyMethodDef.
inline PyCFunction as_method(FastFunction f) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

// Thrown once a Python error is pending; the boundary then returns NULL with that error.
struct ErrorAlreadySet {};

// Throws ErrorAlreadySet; the caller has set the Python error.
[[noreturn]] void throw_error_already_set();

// Sets a Python exception of `type` with `message` and throws ErrorAlreadySet.
[[noreturn]] void raise(PyObject* type, std::string_view message);

// Throws ErrorAlreadySet when `result` is NULL (a failed C-API call); otherwise returns it.
inline PyObject* check(PyObject* result) {
  if (result == nullptr) throw_error_already_set();
  return result;
}

// The __name__ of an object's type, e.g. "dict" (no module part).
std::string type_name(PyObject* obj);

// The type of the exception class raised for a broken invariant inside a call.
PyObject* panic_exception_type();

// Creates the PanicException class; called once at import, before anything can fail in a call.
bool init_panic_exception();

// Sets the pending Python error for the C++ exception being handled (call inside a catch).
void set_error_from_current_exception() noexcept;

// Runs `body` (which returns a new reference) and turns any escaping C++ exception into a
// pending Python exception; the interpreter never sees a C++ exception.
template <class F>
PyObject* guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    set_error_from_current_exception();
    return nullptr;
  }
}

// ---- Python errors raised inside conversions ----
//
// A conversion may clear or wrap only errors that derive from Exception. Any other error
// (KeyboardInterrupt, SystemExit, GeneratorExit, PanicException) propagates unchanged from
// every conversion: a Ctrl-C while a list element's __float__ runs must stop the caller, not
// turn into a ValueError or a "not supported" verdict. Converters never call PyErr_Clear or
// catch ErrorAlreadySet / nb::python_error themselves: a probe clears its failure with
// clear_probe_error, and a converter that adds context wraps with wrap_errors or
// raise_wrapped_error.

// True when the pending Python error derives from Exception (so it may be cleared or wrapped).
bool pending_error_is_ordinary();

// Ends a probe that failed with a pending error: clears it when ordinary, else throws
// ErrorAlreadySet with the error still pending.
void clear_probe_error();

// Replaces the pending error with `type`(prefix + "<qualified type name>: <text>") whose
// __cause__ is the original; an error that is not ordinary is left pending untouched.
[[noreturn]] void raise_wrapped_error(PyObject* type, std::string_view prefix);

// Runs `body`; a Python error it raises is wrapped by raise_wrapped_error(type, prefix()).
template <class Body, class Prefix>
decltype(auto) wrap_errors(PyObject* type, Prefix&& prefix, Body&& body) {
  try {
    return body();
  } catch (const ErrorAlreadySet&) {
    raise_wrapped_error(type, prefix());
  } catch (nb::python_error& e) {
    e.restore();
    raise_wrapped_error(type, prefix());
  }
}

// ---- Argument binding ----

// Parameter list of a function or method as its text signature shows it.
template <size_t N>
struct Signature {
  const char* name;  // as messages show it: "validate_dataframe", "OsgrimReport.to_json"
  std::array<const char*, N> params;
  size_t required;  // the leading parameters without default
};

// Binds positional then keyword arguments to parameter slots (borrowed; NULL when not given).
// Raises TypeError with the interpreter's usual texts for arity and keyword mistakes.
void bind_arguments(const char* name, const char* const* params, size_t n_params, size_t n_required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

template <size_t N>
std::array<PyObject*, N> bind(const Signature<N>& sig, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  std::array<PyObject*, N> out{};
  bind_arguments(sig.name, sig.params.data(), N, sig.required, args, nargs, kwnames, out.data());
  return out;
}

// Binds the tuple and dict of a constructor call (tp_init) like a vector call; the slots
// borrow from `args` and `kwargs`.
void bind_tuple_arguments(const char* name, const char* const* params, size_t n_params,
                          size_t n_required, PyObject* args, PyObject* kwargs, PyObject** out);

template <size_t N>
std::array<PyObject*, N> bind_init(const Signature<N>& sig, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, N> out{};
  bind_tuple_arguments(sig.name, sig.params.data(), N, sig.required, args, kwargs, out.data());
  return out;
}

// True when an optional parameter was left out or given as None.
inline bool absent(PyObject* arg) { return arg == nullptr || arg == Py_None; }

// TypeError "argument '<param>': <message>" for a parameter that fails its own type check.
[[noreturn]] void raise_argument_error(const char* param, std::string_view message);

// "'<type of obj>' object cannot be converted to '<target>'".
std::string cannot_convert(PyObject* obj, std::string_view target);

// `arg` as a dict (or subclass), else the named TypeError.
PyObject* arg_dict(PyObject* arg, const char* param);
// `arg` as a dict, or NULL when left out or None; else the named TypeError.
PyObject* arg_optional_dict(PyObject* arg, const char* param);
// `arg` as text; `fallback` when left out. None is refused like any other non-str.
std::string arg_str(PyObject* arg, const char* param, std::string_view fallback);
// `arg` as text, or nullopt when left out or None; else the named TypeError.
std::optional<std::string> arg_optional_str(PyObject* arg, const char* param);
// `arg` as a bool (exactly True or False); `fallback` when left out; else the named TypeError.
bool arg_bool(PyObject* arg, const char* param, bool fallback);

// `arg` as an unsigned 64-bit integer: TypeError naming the parameter for a non-integer,
// OverflowError for a negative or too large one.
uint64_t arg_u64(PyObject* arg, const char* param);

// Calls fn(item) for each item of an iterable, holding the item meanwhile; an error of the
// iteration itself is raised after the items read so far.
template <class Fn>
void for_each_iterated(PyObject* iterable, Fn&& fn) {
  nb::object iter = nb::steal(check(PyObject_GetIter(iterable)));
  while (PyObject* item_ref = PyIter_Next(iter.ptr())) {
    nb::object item = nb::steal(item_ref);
    fn(item.ptr());
  }
  if (PyErr_Occurred()) throw_error_already_set();
}

// Calls fn(item) for each item of a sequence parameter, holding the item meanwhile. A str, or
// anything but a sequence, is refused with TypeError naming the parameter.
template <class Fn>
void for_each_item(PyObject* arg, const char* param, Fn&& fn) {
  if (PyUnicode_Check(arg)) raise_argument_error(param, "a str is not accepted as a sequence");
  if (!PySequence_Check(arg)) raise_argument_error(param, cannot_convert(arg, "Sequence"));
  for_each_iterated(arg, std::forward<Fn>(fn));
}

// A sequence parameter of str; empty when left out.
std::vector<std::string> arg_str_list(PyObject* arg, const char* param);
// A sequence parameter of unsigned 64-bit integers; empty when left out.
std::vector<uint64_t> arg_u64_list(PyObject* arg, const char* param);

// The value under the text `key` of a dict, or an invalid object when absent; a failing
// lookup (a key whose hash or comparison raises) raises.
nb::object dict_lookup(PyObject* dict, const char* key);

// Calls fn(key, value) for every entry of a dict, holding both meanwhile: fn may run Python
// code. A dict whose size changes meanwhile raises RuntimeError, as iterating it in Python does.
template <class Fn>
void for_each_entry(PyObject* dict, Fn&& fn) {
  const Py_ssize_t size = PyDict_Size(dict);
  Py_ssize_t pos = 0;
  PyObject *key_ref = nullptr, *value_ref = nullptr;
  while (PyDict_Next(dict, &pos, &key_ref, &value_ref)) {
    nb::object key = nb::borrow(key_ref);
    nb::object value = nb::borrow(value_ref);
    fn(key.ptr(), value.ptr());
    if (PyDict_Size(dict) != size) {
      raise(PyExc_RuntimeError, "dictionary changed size during iteration");
    }
  }
}

// ---- Conversions of single values (errors carry no parameter name) ----

// A str as UTF-8 text, else TypeError.
std::string extract_str(PyObject* obj);
// An int or an object with __index__ within 64-bit signed range, else TypeError/OverflowError.
int64_t extract_i64(PyObject* obj);
// An int or an object with __index__ within 0..2^64-1, else TypeError/OverflowError.
uint64_t extract_u64(PyObject* obj);
// A float or anything with __float__ or __index__, else TypeError/OverflowError.
double extract_f64(PyObject* obj);

// Overwrites `field` with the value under `key` of a settings dict (NULL: no dict) when the
// key is present; a present value, None included, must convert to the field's type (a real
// number for double, a 64-bit integer otherwise) and raises that conversion's error. An
// optional field is set only when the key is present and its value converts.
template <class Field>
void read_setting(PyObject* dict, const char* key, Field& field) {
  if (dict == nullptr) return;
  nb::object value = dict_lookup(dict, key);
  if (!value.is_valid()) return;
  auto convert = [&]<class T>(T& out) {
    if constexpr (std::is_same_v<T, double>) {
      out = extract_f64(value.ptr());
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      out = extract_u64(value.ptr());
    } else {
      static_assert(std::is_same_v<T, int64_t>);
      out = extract_i64(value.ptr());
    }
  };
  if constexpr (requires { typename Field::value_type; }) {
    typename Field::value_type converted{};
    convert(converted);
    field = converted;
  } else {
    convert(field);
  }
}

// ---- Results ----

// A new str of UTF-8 text.
PyObject* new_str(std::string_view text);
// A new int.
PyObject* new_u64(uint64_t v);
// A new float.
inline PyObject* new_f64(double v) { return check(PyFloat_FromDouble(v)); }

// A new list of n strs, item i holding text_at(i).
template <class TextAt>
PyObject* new_str_list(size_t n, TextAt text_at) {
  nb::object list = nb::steal(check(PyList_New(static_cast<Py_ssize_t>(n))));
  for (size_t i = 0; i < n; ++i) {
    PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), new_str(text_at(i)));
  }
  return list.release().ptr();
}

// ---- Classes ----

// Adds the methods of a NULL-terminated table to a type as method descriptors, so that each
// keeps the text signature at the head of its docstring.
void add_methods(nb::handle type, PyMethodDef* defs);
// Adds the read-only properties of a NULL-terminated table to a type.
void add_getters(nb::handle type, PyGetSetDef* defs);

// Replaces a type's allocator slot so that `<class>.__new__(<class>)` raises TypeError "No
// constructor defined for <name>". A slot, not a `__new__` attribute: an attribute would let
// `object.__new__` allocate an object that the binding library does not know.
void refuse_allocation(nb::handle type);

// Makes calling the class, or its __new__, raise TypeError "No constructor defined for <name>".
// Its objects then come only from wrap(), which does not go through __new__.
template <class T>
void refuse_construction(nb::class_<T>& cls, const char* name) {
  std::string message = std::string("No constructor defined for ") + name;
  cls.def("__init__",
          [message](T*, nb::args, nb::kwargs) { throw nb::type_error(message.c_str()); });
  refuse_allocation(cls);
}

// Creates the type object of a class of T without constructor, with a NULL-terminated table
// of methods and one of read-only properties; the caller adds it to the module.
template <class T>
nb::object register_class_without_constructor(nb::handle scope, const char* name,
                                              PyMethodDef* methods, PyGetSetDef* getters) {
  nb::class_<T> cls(scope, name);
  refuse_construction(cls, name);
  add_methods(cls, methods);
  add_getters(cls, getters);
  return cls;
}

// A new Python object of T's registered class that owns `value`.
template <class T>
PyObject* wrap(T&& value) {
  return nb::cast(std::forward<T>(value), nb::rv_policy::move).release().ptr();
}

// TypeError "<class> object is not initialized" unless `obj` holds a constructed value; an
// object made by __new__ alone holds raw memory that no method may read.
void require_initialized(PyObject* obj);

// The instance behind `arg` when it is of T's class, else TypeError naming the parameter.
template <class T>
T& arg_instance(PyObject* arg, const char* param, const char* class_name) {
  if (!nb::isinstance<T>(nb::handle(arg)))
    raise_argument_error(param, cannot_convert(arg, class_name));
  require_initialized(arg);
  return *nb::inst_ptr<T>(nb::handle(arg));
}

// Instance of T behind `self` (a method's receiver, already type-checked by its descriptor).
// Every method and getter reaches its value through here.
template <class T>
T& self_instance(PyObject* self) {
  require_initialized(self);
  return *nb::inst_ptr<T>(nb::handle(self));
}

[[noreturn]] void raise_already_borrowed();

// A borrow of an object's core value for the length of a call: shared (read-only; any number
// at once) or exclusive (the one a mutating method takes). T has a `borrow` member of type
// BorrowFlag.
template <class T, bool Exclusive>
class Borrow {
 public:
  using Value = std::conditional_t<Exclusive, T, const T>;

  explicit Borrow(T& inst) : inst_(inst) {
    const bool taken = Exclusive ? inst_.borrow.try_exclusive() : inst_.borrow.try_shared();
    if (!taken) raise_already_borrowed();
  }
  ~Borrow() {
    if constexpr (Exclusive) {
      inst_.borrow.release_exclusive();
    } else {
      inst_.borrow.release_shared();
    }
  }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  Value& operator*() const { return inst_; }
  Value* operator->() const { return &inst_; }

 private:
  T& inst_;
};

template <class T>
using SharedBorrow = Borrow<T, false>;
template <class T>
using ExclusiveBorrow = Borrow<T, true>;

// Gives a constructed object of T (fields: state, borrow) its state: in place on the first
// __init__, else replacing the state under an exclusive borrow (refused while a call holds it).
template <class T, class State>
void init_state(PyObject* self, State&& state) {
  nb::handle h(self);
  if (nb::inst_ready(h)) {
    ExclusiveBorrow<T> inst(*nb::inst_ptr<T>(h));
    inst->state = std::forward<State>(state);
  } else {
    new (nb::inst_ptr<T>(h)) T{std::forward<State>(state), {}};
    nb::inst_mark_ready(h);
  }
}

// Runs a constructor body as tp_init: 0 on success, -1 with the Python error set.
template <class F>
int guarded_init(F&& body) noexcept {
  PyObject* result = guarded([&] {
    body();
    return Py_NewRef(Py_None);
  });
  if (result == nullptr) return -1;
  Py_DECREF(result);
  return 0;
}

}  // namespace tarvel_osgrim::python
