#include "components/controlpoint/LoopTimer.h"

#include <algorithm>

void LoopTimer::Start(int64_t delay) {
  Cancel();
  // Rounded up: a timer must not fire before the time it waits for.
  const int64_t milliseconds = delay > 0 ? (delay + 999) / 1000 : 0;
  source_ = g_timeout_source_new(static_cast<guint>(std::min<int64_t>(milliseconds, G_MAXUINT)));
  g_source_set_callback(source_, &LoopTimer::OnFire, this, nullptr);
  g_source_attach(source_, g_main_context_get_thread_default());
}

void LoopTimer::Cancel() {
  if (source_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
}

gboolean LoopTimer::OnFire(gpointer self) {
  auto* timer = static_cast<LoopTimer*>(self);
  g_source_unref(timer->source_);
  timer->source_ = nullptr;
  timer->fire_();
  return G_SOURCE_REMOVE;
}
