// UntilMemorySuffices: runs `step` until it runs without running out of memory,
// trying again a millisecond after each std::bad_alloc.
//
// For the steps of a destructor that may neither fail nor be left undone: handing
// the component thread the GLib objects that only it may release, when a COM object
// of the component goes (its last Release) or the component thread ends. A
// destructor cannot throw, and the objects cannot be released on another thread, so
// the step waits for memory rather than end the process. Any other exception ends
// it, as it would in a destructor anyway.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_UNTILMEMORYSUFFICES_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_UNTILMEMORYSUFFICES_H_

#include <chrono>
#include <new>
#include <thread>

template <typename Step>
void UntilMemorySuffices(Step&& step) noexcept {
  for (;;) {
    try {
      step();
      return;
    } catch (const std::bad_alloc&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_UNTILMEMORYSUFFICES_H_
