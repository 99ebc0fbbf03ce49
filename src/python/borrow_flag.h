// The borrow state of a Python object's core value: any number of shared borrows or one
// exclusive borrow. Python-free, so the rules are testable without an interpreter.
#pragma once

#include <cstdint>

namespace tarvel_osgrim::python {

class BorrowFlag {
 public:
  // Takes a shared borrow; false while an exclusive borrow is held.
  bool try_shared() {
    if (state_ < 0) return false;
    ++state_;
    return true;
  }
  void release_shared() { --state_; }

  // Takes the exclusive borrow; false while any borrow is held.
  bool try_exclusive() {
    if (state_ != 0) return false;
    state_ = -1;
    return true;
  }
  void release_exclusive() { state_ = 0; }

  bool borrowed() const { return state_ != 0; }

 private:
  int64_t state_ = 0;  // > 0: shared borrows; -1: exclusive
};

}  // namespace tarvel_osgrim::python
