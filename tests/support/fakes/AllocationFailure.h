// AllocationFailure: makes one chosen allocation through operator new fail on the
// calling thread, so that a test can run the code under test out of memory at each
// of its allocations in turn.
//
// Only a program that links tests/support/fakes/failing_new/ReplacedOperatorNew.cpp (see
// tevds_test_folder's FAILING_NEW in tests/CMakeLists.txt) can fail allocations: it
// replaces the global operator new and delete. Other threads are never affected.
//
// Typical use, trying every allocation of a call until one run needs no failure:
//   for (long nth = 1;; ++nth) {
//     bool failed;
//     {
//       AllocationFailure failure(nth);
//       CallUnderTest();
//       failed = failure.Failed();
//     }
//     ...check the outcome...
//     if (!failed) break;
//   }
#ifndef TEVDS_TESTS_SUPPORT_FAKES_ALLOCATIONFAILURE_H_
#define TEVDS_TESTS_SUPPORT_FAKES_ALLOCATIONFAILURE_H_

class AllocationFailure {
 public:
  // From now on the `nth` allocation (from 1) on this thread fails: operator new
  // throws std::bad_alloc, its nothrow form returns null. The allocations before and
  // after it succeed. Aborts the test program when operator new was not replaced.
  explicit AllocationFailure(long nth);
  // No further allocation of this thread fails.
  ~AllocationFailure();
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // True once the chosen allocation has failed.
  bool Failed() const;

  // For the replaced operator new only: whether the allocation now being made on this
  // thread is the one to fail; and the mark that the replacement is linked.
  static bool ShouldFail() noexcept;
  static void MarkReplaced() noexcept;
};

#endif  // TEVDS_TESTS_SUPPORT_FAKES_ALLOCATIONFAILURE_H_
