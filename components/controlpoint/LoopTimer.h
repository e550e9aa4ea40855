// LoopTimer: one pending timeout on the component thread's main context, which the
// holder starts again, cancels, or drops with it.
//
// Component thread only. The callback runs from the loop, with the timer no longer
// pending, so it may start the timer again or destroy its holder.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_LOOPTIMER_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_LOOPTIMER_H_

#include <glib.h>
#include <stdint.h>

#include <functional>

class LoopTimer {
 public:
  explicit LoopTimer(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~LoopTimer() { Cancel(); }
  LoopTimer(const LoopTimer&) = delete;
  LoopTimer& operator=(const LoopTimer&) = delete;

  // Calls back `delay` microseconds from now (at once for 0 or less), instead of when a
  // pending start said.
  void Start(int64_t delay);
  void Cancel();
  bool IsPending() const { return source_ != nullptr; }

 private:
  static gboolean OnFire(gpointer self);

  std::function<void()> fire_;
  GSource* source_ = nullptr;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_LOOPTIMER_H_
