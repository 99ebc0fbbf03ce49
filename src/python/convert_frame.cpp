// dict_to_dataframe: columns from 1-D NumPy arrays (read through the buffer protocol) or lists.
#include "convert_frame.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding.h"
#include "element_load.h"
#include "tarvel/stats.h"

namespace tarvel_osgrim::python {
namespace {

// None in a Float column.
constexpr double kMissingFloat = kCanonicalNaN;

// numpy.ndarray, once numpy has been imported by the caller; NULL before that, when no value
// can be an array anyway.
PyObject* ndarray_type() {
  static PyObject* cached = nullptr;
  if (cached != nullptr) return cached;
  PyObject* numpy = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy");
  if (numpy == nullptr) return nullptr;
  PyObject* type = PyObject_GetAttrString(numpy, "ndarray");
  if (type == nullptr || !PyType_Check(type)) {
    if (type == nullptr) clear_probe_error();
    Py_XDECREF(type);
    return nullptr;
  }
  cached = type;  // kept for the life of the process, like numpy itself
  return cached;
}

bool is_ndarray(PyObject* obj) {
  PyObject* type = ndarray_type();
  return type != nullptr && PyObject_TypeCheck(obj, reinterpret_cast<PyTypeObject*>(type));
}

// A NumPy boolean scalar: class `bool_` (NumPy 1) or `bool` (NumPy 2) of module numpy.
bool is_numpy_bool(PyObject* obj) {
  std::string_view name = Py_TYPE(obj)->tp_name;
  return name == "numpy.bool_" || name == "numpy.bool";
}

enum class ArrayKind { F64, I64, Bool, F32, I32, Unsupported };

// The accepted dtype whose native descriptor the buffer's format matches (kind, size, byte
// order), given a one-dimensional buffer.
ArrayKind classify(const Py_buffer& view) {
  if (view.ndim != 1 || view.format == nullptr || view.shape == nullptr) {
    return ArrayKind::Unsupported;
  }
  std::string_view format = view.format;
  constexpr char kNativeOrder = std::endian::native == std::endian::little ? '<' : '>';
  if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == kNativeOrder)) {
    format.remove_prefix(1);
  }
  if (format.size() != 1) return ArrayKind::Unsupported;  // foreign byte order, records, ...
  switch (format[0]) {
    case 'd':
      return view.itemsize == 8 ? ArrayKind::F64 : ArrayKind::Unsupported;
    case 'q':
    case 'l':
      if (view.itemsize == 8) return ArrayKind::I64;
      return view.itemsize == 4 ? ArrayKind::I32 : ArrayKind::Unsupported;
    case 'i':
      return view.itemsize == 4 ? ArrayKind::I32 : ArrayKind::Unsupported;
    case '?':
      return view.itemsize == 1 ? ArrayKind::Bool : ArrayKind::Unsupported;
    case 'f':
      return view.itemsize == 4 ? ArrayKind::F32 : ArrayKind::Unsupported;
    default:
      return ArrayKind::Unsupported;
  }
}

// Releases a buffer view when the copy is done or fails.
class BufferView {
 public:
  // False (with no error pending) when the object exports no buffer.
  bool acquire(PyObject* obj) {
    if (PyObject_GetBuffer(obj, &view_, PyBUF_RECORDS_RO) != 0) {
      clear_probe_error();  // e.g. datetime64 arrays: simply not one of the accepted dtypes
      return false;
    }
    held_ = true;
    return true;
  }
  ~BufferView() {
    if (held_) PyBuffer_Release(&view_);
  }
  const Py_buffer& get() const { return view_; }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

template <class Stored, class Source>
std::vector<Stored> copy_elements(const Py_buffer& view) {
  size_t n = static_cast<size_t>(view.shape[0]);
  // An array may claim more elements than any vector can hold (a strided view of a tiny
  // buffer): that is out of memory, not a broken invariant.
  if (n > std::vector<Stored>().max_size()) throw std::bad_alloc();
  std::vector<Stored> out(n);
  copy_elements_to<Stored, Source>(view.buf, n, out.data());  // the buffer may be misaligned
  return out;
}

// A column from an accepted array, or nothing when the array is not of an accepted dtype.
std::optional<Column> convert_array(PyObject* array) {
  BufferView buffer;
  if (!buffer.acquire(array)) return std::nullopt;
  const Py_buffer& view = buffer.get();
  ArrayKind kind = classify(view);
  if (kind == ArrayKind::Unsupported) return std::nullopt;

  bool contiguous = view.buf != nullptr && PyBuffer_IsContiguous(&view, 'A');
  if (!contiguous) {
    constexpr std::string_view kNotContiguous = "The given array is not contiguous";
    switch (kind) {
      case ArrayKind::F64:
        raise(PyExc_ValueError, "numpy f64 not contiguous: " + std::string(kNotContiguous));
      case ArrayKind::I64:
        raise(PyExc_ValueError, "numpy i64 not contiguous: " + std::string(kNotContiguous));
      case ArrayKind::Bool:
        raise(PyExc_ValueError, "numpy bool not contiguous: " + std::string(kNotContiguous));
      default:
        raise(PyExc_ValueError, kNotContiguous);
    }
  }

  switch (kind) {
    case ArrayKind::F64:
      return Column{FloatColumn{copy_elements<double, double>(view)}};
    case ArrayKind::I64:
      return Column{IntColumn{copy_elements<int64_t, int64_t>(view)}};
    case ArrayKind::Bool: {
      std::vector<uint8_t> values = copy_elements<uint8_t, uint8_t>(view);
      // A bool array viewed from other bytes may hold values other than 0 and 1; NumPy reads
      // any non-zero byte as True, and so must every count over this column.
      for (uint8_t& b : values) b = b != 0;
      return Column{BoolColumn{std::move(values)}};
    }
    case ArrayKind::F32:
      return Column{FloatColumn{copy_elements<double, float>(view)}};
    case ArrayKind::I32:
      return Column{IntColumn{copy_elements<int64_t, int32_t>(view)}};
    default:
      return std::nullopt;
  }
}

// ---- Lists ----

enum class ListKind { Bool, Int, Float, Str };

// Conversion tests that leave no error behind: the first that succeeds picks the kind.
bool converts_to_i64(PyObject* obj) {
  nb::object index;
  if (PyLong_Check(obj)) {
    index = nb::borrow(obj);
  } else if (PyIndex_Check(obj)) {
    index = nb::steal(PyNumber_Index(obj));
    if (!index.is_valid()) {
      clear_probe_error();
      return false;
    }
  } else {
    return false;
  }
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) {
    clear_probe_error();
    return false;
  }
  return overflow == 0;
}

bool converts_to_f64(PyObject* obj) {
  if (PyFloat_Check(obj)) return true;
  double v = PyFloat_AsDouble(obj);
  if (v == -1.0 && PyErr_Occurred()) {
    clear_probe_error();
    return false;
  }
  return true;
}

ListKind decide_list_kind(PyObject* first) {
  if (is_numpy_bool(first)) return ListKind::Bool;
  if (converts_to_i64(first)) return ListKind::Int;
  if (converts_to_f64(first)) return ListKind::Float;
  if (PyUnicode_Check(first)) return ListKind::Str;
  raise(PyExc_TypeError, "column list element type not supported: " + type_name(first));
}

uint8_t extract_bool(PyObject* obj) {
  if (obj == Py_True) return 1;
  if (obj == Py_False) return 0;
  if (!is_numpy_bool(obj)) raise(PyExc_TypeError, cannot_convert(obj, "bool"));
  int truth = PyObject_IsTrue(obj);
  if (truth < 0) throw_error_already_set();
  return static_cast<uint8_t>(truth);
}

// Calls `convert(item)` for every element (None becomes `fill`), holding a reference to the
// element meanwhile: a conversion may run Python code that shrinks the list.
template <class T, class Convert>
std::vector<T> convert_elements(PyObject* list, Py_ssize_t n, T fill, Convert convert) {
  std::vector<T> out;
  out.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n && i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (item == Py_None) {
      out.push_back(fill);
      continue;
    }
    nb::object hold = nb::borrow(item);
    out.push_back(convert(item));
  }
  return out;
}

// Codes of the str objects met so far, by address: rows sharing one object share its text,
// so they take its code without reading it. Bounded, since a list of mostly distinct objects
// gains nothing from a large table.
class ObjectCodes {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  // Sized for a list of `rows` elements; never more than 2^15 slots.
  explicit ObjectCodes(size_t rows)
      : bits_(std::bit_width(std::clamp<size_t>(2 * rows, 16, size_t{1} << 15) - 1)),
        slots_(size_t{1} << bits_) {}
  uint32_t find(PyObject* obj) const {
    for (size_t i = slot_of(obj);; i = (i + 1) & mask()) {
      if (slots_[i].obj == obj) return slots_[i].code;
      if (slots_[i].obj == nullptr) return kAbsent;
    }
  }
  void insert(PyObject* obj, uint32_t code) {
    if (2 * (used_ + 1) > slots_.size()) return;  // full at half load: later objects read texts
    size_t i = slot_of(obj);
    while (slots_[i].obj != nullptr) i = (i + 1) & mask();
    slots_[i] = Slot{obj, code};
    ++used_;
  }

 private:
  struct Slot {
    PyObject* obj = nullptr;
    uint32_t code = 0;
  };
  size_t mask() const { return slots_.size() - 1; }
  size_t slot_of(PyObject* obj) const {
    return static_cast<size_t>(((reinterpret_cast<uintptr_t>(obj) >> 4) * 0x9E3779B97F4A7C15ULL) >>
                               (64 - bits_));
  }
  int bits_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// A str list in one pass, None as the empty text. Reading a str's bytes runs no Python code,
// so the list and its objects cannot change meanwhile.
StrColumn convert_str_list(PyObject* list, Py_ssize_t n) {
  StrColumn out;
  out.reserve(static_cast<size_t>(n));
  ObjectCodes seen(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n && i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (const uint32_t code = seen.find(item); code != ObjectCodes::kAbsent) {
      out.push_code(code);
      continue;
    }
    std::string_view text;
    if (item == Py_None) {
      // the empty text
    } else if (!PyUnicode_Check(item)) {
      raise(PyExc_TypeError, cannot_convert(item, "str"));
    } else if (PyUnicode_IS_COMPACT_ASCII(item)) {
      // ASCII text is its own UTF-8, stored right after the object's header.
      text = std::string_view(static_cast<const char*>(PyUnicode_DATA(item)),
                              static_cast<size_t>(PyUnicode_GET_LENGTH(item)));
    } else {
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(item, &size);
      if (data == nullptr) throw_error_already_set();
      text = std::string_view(data, static_cast<size_t>(size));
    }
    seen.insert(item, out.push_back(text));
  }
  out.shrink_to_fit();
  return out;
}

Column convert_list(PyObject* list) {
  Py_ssize_t n = PyList_GET_SIZE(list);
  Py_ssize_t first = 0;
  while (first < n && PyList_GET_ITEM(list, first) == Py_None) ++first;
  if (first == n) {
    return Column{FloatColumn{std::vector<double>(static_cast<size_t>(n), kMissingFloat)}};
  }
  ListKind kind;
  {
    nb::object head = nb::borrow(PyList_GET_ITEM(list, first));
    kind = decide_list_kind(head.ptr());
  }
  switch (kind) {
    case ListKind::Bool:
      return Column{BoolColumn{convert_elements<uint8_t>(list, n, 0, extract_bool)}};
    case ListKind::Int:
      return Column{IntColumn{convert_elements<int64_t>(list, n, 0, extract_i64)}};
    case ListKind::Float:
      return Column{FloatColumn{convert_elements<double>(list, n, kMissingFloat, extract_f64)}};
    case ListKind::Str:
    default:
      return Column{convert_str_list(list, n)};
  }
}

Column convert_column(PyObject* value) {
  if (is_ndarray(value)) {
    if (std::optional<Column> column = convert_array(value)) return std::move(*column);
  }
  if (PyList_Check(value)) return convert_list(value);
  raise(PyExc_TypeError,
        "column value must be numpy ndarray (f64/i64/bool/f32/i32) or a Python list");
}

}  // namespace

DataFrame dict_to_dataframe(PyObject* dict) {
  std::vector<NamedColumn> columns;
  columns.reserve(static_cast<size_t>(PyDict_Size(dict)));
  // Converting a value may run Python code that alters the dict: the walk guards against it.
  for_each_entry(dict, [&](PyObject* key, PyObject* value) {
    if (!PyUnicode_Check(key)) {
      raise(PyExc_TypeError, "dataframe dict keys must be strings (column names)");
    }
    std::string name = extract_str(key);
    // The original error stays as __cause__; an interrupt passes unwrapped.
    Column column = wrap_errors(
        PyExc_ValueError, [&] { return "column `" + name + "`: "; },
        [&] { return convert_column(value); });
    columns.emplace_back(std::move(name), std::move(column));
  });
  auto frame = DataFrame::from_columns(std::move(columns));
  if (!frame.ok()) {
    raise(PyExc_ValueError, "DataFrame::from_columns failed: " + frame.error().debug());
  }
  return std::move(frame).value();
}

}  // namespace tarvel_osgrim::python
