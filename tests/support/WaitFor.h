// WaitFor: waits, for a bounded time, until a condition holds, instead of sleeping a
// fixed time. The condition is tested at once and then every millisecond.
#ifndef TEVDS_TESTS_SUPPORT_WAITFOR_H_
#define TEVDS_TESTS_SUPPORT_WAITFOR_H_

#include <chrono>
#include <thread>

// How long a test waits for something that is expected to happen soon. Generous, so
// that slow (sanitizer) builds pass; a passing test never waits this long.
constexpr std::chrono::milliseconds kWaitForLimit{20000};

// True as soon as `condition()` is true; false when `limit` has passed without it.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = kWaitForLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

#endif  // TEVDS_TESTS_SUPPORT_WAITFOR_H_
