// What an exception that escaped the core means at the Python boundary. Python-free, so the
// classification is testable without an interpreter.
#pragma once

#include <exception>
#include <new>
#include <string>

namespace tarvel_osgrim::python {

enum class FailureKind {
  OutOfMemory,  // raised as MemoryError
  Panic,        // a broken invariant: raised as PanicException
};

struct Failure {
  FailureKind kind;
  std::string message;
};

// Classifies the exception currently being handled; call only inside a catch block.
inline Failure describe_current_exception() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {FailureKind::OutOfMemory, "out of memory"};
  } catch (const std::exception& e) {
    return {FailureKind::Panic, e.what()};
  } catch (...) {
    return {FailureKind::Panic, "unknown C++ exception"};
  }
}

}  // namespace tarvel_osgrim::python
