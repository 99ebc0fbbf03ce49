// The Python boundary's Python-free rules: how escaping exceptions are classified and when a
// borrow of an object's core value is refused.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../src/python/borrow_flag.h"
#include "../../src/python/failure.h"

namespace tarvel_osgrim::python {
namespace {

// Each case pairs a callable that throws with the kind and message that describe_current_exception
// must report for it; name only labels failing expectations.
struct FailureCase {
  const char* name;
  std::function<void()> thrower;
  FailureKind kind;
  std::string message;
};

TEST(BoundaryFailure, ClassifiesEscapingExceptions) {
  const std::vector<FailureCase> cases = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, FailureKind::OutOfMemory, "out of memory"},
      {"length_error", [] { throw std::length_error("vector::reserve"); }, FailureKind::Panic,
       "vector::reserve"},
      {"logic_error", [] { throw std::logic_error("broken invariant"); }, FailureKind::Panic,
       "broken invariant"},
      {"not a std::exception", [] { throw 42; }, FailureKind::Panic, "unknown C++ exception"},
  };
  for (const auto& c : cases) {
    // The starting value is OutOfMemory with an empty message, which matches no case, so a thrower
    // that fails to throw makes that case fail.
    Failure f{FailureKind::OutOfMemory, ""};
    try {
      c.thrower();
    } catch (...) {
      // Called inside the catch block so a current exception exists; catch (...) also lets the
      // thrown int reach the classifier, which must fall back to Panic.
      f = describe_current_exception();
    }
    EXPECT_EQ(f.kind, c.kind) << c.name;
    EXPECT_EQ(f.message, c.message) << c.name;
  }
}

TEST(BoundaryBorrow, SharedBorrowsNestButExcludeTheExclusiveOne) {
  BorrowFlag flag;
  ASSERT_TRUE(flag.try_shared());
  ASSERT_TRUE(flag.try_shared());  // a nested read of the same object is fine
  // With two shared borrows held, the exclusive one is refused. After one release, one shared
  // borrow is still held, so it stays refused until both are released.
  EXPECT_FALSE(flag.try_exclusive());
  flag.release_shared();
  EXPECT_FALSE(flag.try_exclusive());
  flag.release_shared();
  // borrowed() turns false only once every shared acquisition has been matched by a release.
  EXPECT_FALSE(flag.borrowed());
  ASSERT_TRUE(flag.try_exclusive());
}

TEST(BoundaryBorrow, ExclusiveBorrowRefusesEveryNestedBorrow) {
  BorrowFlag flag;
  ASSERT_TRUE(flag.try_exclusive());
  // An exclusive borrow is not re-entrant: a second exclusive and any shared borrow fail until
  // release_exclusive.
  EXPECT_FALSE(flag.try_exclusive());
  EXPECT_FALSE(flag.try_shared());
  flag.release_exclusive();
  EXPECT_TRUE(flag.try_shared());
}

}  // namespace
}  // namespace tarvel_osgrim::python
