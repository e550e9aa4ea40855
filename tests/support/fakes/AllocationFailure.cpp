#include "tests/support/fakes/AllocationFailure.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// Plain thread-local values: operator new reads them, so they must need neither
// construction nor allocation.
thread_local long countdown = 0;
thread_local bool failed = false;
bool replaced = false;

}  // namespace

AllocationFailure::AllocationFailure(long nth) {
  if (!replaced) {
    fprintf(stderr, "AllocationFailure: this program does not replace operator new\n");
    abort();
  }
  failed = false;
  countdown = nth;
}

AllocationFailure::~AllocationFailure() { countdown = 0; }

bool AllocationFailure::Failed() const { return failed; }

bool AllocationFailure::ShouldFail() noexcept {
  if (countdown <= 0 || --countdown > 0) return false;
  failed = true;
  return true;
}

void AllocationFailure::MarkReplaced() noexcept { replaced = true; }
