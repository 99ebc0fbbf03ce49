/*
 * Exposes chunked validation to Python: a "StreamingValidator" is built with a label and optional
 * caps, fed column dicts through ingest_chunk, and ended by one into_report call that returns an
 * "OsgrimReport". The core validator sits in an optional on the object; into_report empties it,
 * after which both methods raise ValueError "already finalized". Both methods hold an
 * ExclusiveBorrow for their whole body, so the object can be fed or finalised by only one call at
 * a time. The order is therefore any number of ingest_chunk calls, then into_report once.
 */
#include "streaming_object.h"

#include <string>
#include <utility>

#include "binding.h"
#include "convert_frame.h"
#include "convert_options.h"
#include "report_object.h"
#include "tarvel/api.h"

namespace tarvel_osgrim::python {

namespace {

using streaming::StreamingValidator;

// Marked noreturn so callers can use it as the sole branch of an if without a fallthrough path.
[[noreturn]] void raise_finalized() {
  raise(PyExc_ValueError, "StreamingValidator already finalized");
}

// Constructor: StreamingValidator(label="dataset", config=None), run as tp_init.
int init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded_init([&] {
    static constexpr Signature<2> sig{"StreamingValidator", {"label", "config"}, 0};
    auto [label_arg, config_arg] = bind_init(sig, args, kwargs);
    std::string label = arg_str(label_arg, "label", "dataset");
    PyObject* config = arg_optional_dict(config_arg, "config");
    // The caps start at the core defaults; a "sample_cap" or "distinct_cap" entry in config, read
    // below, can replace them.
    uint64_t sample_cap = streaming::kDefaultSampleCap;
    uint64_t distinct_cap = streaming::kDefaultDistinctCap;
    read_setting(config, "sample_cap", sample_cap);
    read_setting(config, "distinct_cap", distinct_cap);
    // A second __init__ on a live object starts over, unless a call holds it.
    init_state<PyStreamingValidator>(
        self, StreamingValidator(std::move(label), sample_cap, distinct_cap));
  });
}

PyObject* ingest_chunk(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<1> sig{"StreamingValidator.ingest_chunk", {"chunk"}, 1};
    auto [chunk_arg] = bind(sig, args, nargs, kwnames);
    PyObject* chunk = arg_dict(chunk_arg, "chunk");
    ExclusiveBorrow<PyStreamingValidator> sv(self_instance<PyStreamingValidator>(self));
    // The chunk is converted after the borrow is taken and before the finalised check, so a
    // malformed chunk raises its conversion error even on a finalised validator.
    DataFrame frame = dict_to_dataframe(chunk);
    if (!sv->state) raise_finalized();
    auto ingested = sv->state->ingest(frame);
    // Ingest errors become ValueError with the prefix "ingest_chunk: " ahead of the core message.
    if (!ingested.ok()) raise(PyExc_ValueError, "ingest_chunk: " + ingested.error());
    return Py_NewRef(Py_None);
  });
}

PyObject* into_report(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<1> sig{"StreamingValidator.into_report", {"options"}, 0};
    auto [options_arg] = bind(sig, args, nargs, kwnames);
    PyObject* options_dict = arg_optional_dict(options_arg, "options");
    ExclusiveBorrow<PyStreamingValidator> sv(self_instance<PyStreamingValidator>(self));
    // Finalised from here on, whether the rest succeeds or raises.
    std::optional<StreamingValidator> state = std::exchange(sv->state, std::nullopt);
    // A second into_report, or one after a failed first call, finds the optional empty and raises
    // here.
    if (!state) raise_finalized();
    std::optional<ValidateOptions> converted;
    // With options None the overrides stay empty and report_options works from the streamed state
    // alone; "stream" is the label handed to the conversion.
    if (options_dict != nullptr) converted = dict_to_validate_options(options_dict, "stream");
    ValidateOptions options = state->report_options(std::move(converted));
    // rebuild consumes the validator, so the reset on the next line only destroys the moved-from
    // object before the rebuilt frame is validated.
    auto frame = std::move(*state).rebuild();
    state.reset();
    if (!frame.ok()) raise(PyExc_ValueError, frame.error());
    return wrap_report(api::validate(frame.value(), options));
  });
}

PyMethodDef kMethods[] = {
    {"ingest_chunk", as_method(ingest_chunk), kFast, "ingest_chunk($self, chunk)\n--\n\n"},
    {"into_report", as_method(into_report), kFast, "into_report($self, options=None)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// The tp_init slot makes Python's __init__ run init, so the constructor's arguments are bound
// there.
PyType_Slot kSlots[] = {
    {Py_tp_init, reinterpret_cast<void*>(init)},
    {0, nullptr},
};

}  // namespace

nb::object register_streaming_validator_class(nb::handle scope) {
  // The docstring opens with the text signature, which inspect.signature reads.
  nb::class_<PyStreamingValidator> cls(scope, "StreamingValidator",
                                       "StreamingValidator(label=\"dataset\", config=None)\n--\n\n",
                                       nb::type_slots(kSlots));
  add_methods(cls, kMethods);
  return cls;
}

}  // namespace tarvel_osgrim::python
