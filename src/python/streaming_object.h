// The Python class "StreamingValidator": chunked validation ending in one report.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>

#include "borrow_flag.h"
#include "tarvel/streaming.h"

namespace tarvel_osgrim::python {

// The core state lives in an optional: into_report takes it out, finalising the object.
struct PyStreamingValidator {
  std::optional<streaming::StreamingValidator> state;
  BorrowFlag borrow;
};

// Creates the class type object under `scope`; the caller adds it to the module.
nanobind::object register_streaming_validator_class(nanobind::handle scope);

}  // namespace tarvel_osgrim::python
