// ComponentThread: the one thread on which the control-point component runs GLib.
//
// The thread owns a GMainContext of its own, pushed as its thread default before any
// GLib, GSSDP or GUPnP object is created, and runs a GMainLoop on it. Every GObject
// of the component, of every finder, is created, used and released on this thread
// only; the COM objects that other threads call marshal each call onto it with Run,
// which waits for the result. Events and asynchronous completions therefore arrive
// on this thread too. (GLib's own locks are not all visible to a thread sanitizer,
// and GObject's signal and type tables are process-wide, so one thread for all
// finders also keeps two GLib threads from ever meeting there.)
//
// Lifetime: the thread is shared (std::shared_ptr) by every finder and by every
// object they hand out; Acquire starts it when none runs. When the last holder lets
// go, the loop is quit, whatever is still pending in the context is dispatched, the
// context is popped and the thread is joined; if the last holder lets go on the
// component thread itself, the thread finishes on its own instead.
//
// While the thread runs, GLib warnings and libxml2 errors raised on it are not
// printed (see QuietLog).
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTTHREAD_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTTHREAD_H_

#include <glib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/UntilMemorySuffices.h"

class ComponentThread : public std::enable_shared_from_this<ComponentThread> {
 public:
  // ReleaseInBulk lets go of this many parts a turn.
  static constexpr size_t ReleasesPerTurn = 256;

  // The component thread, started when none runs. Null when it could not be
  // started. Any thread.
  static std::shared_ptr<ComponentThread> Acquire();
  ~ComponentThread();
  ComponentThread(const ComponentThread&) = delete;
  ComponentThread& operator=(const ComponentThread&) = delete;

  // True on the component thread itself.
  bool IsCurrent() const { return std::this_thread::get_id() == id_; }
  // The thread's main context (its thread default).
  GMainContext* Context() const;

  // Runs `function` on the component thread and returns its result; an exception it
  // throws is thrown here. On the component thread the function runs at once.
  template <typename Function>
  auto Run(Function&& function) -> decltype(function());

  // Waits for `future`. Another thread simply blocks; the component thread keeps
  // dispatching its loop meanwhile, so that the result can arrive.
  template <typename T>
  T Await(std::future<T>& future);

  // Runs `job` on the component thread without waiting for it: at once on the
  // component thread, otherwise queued for it (jobs run in the order queued). For
  // the releases of COM objects that the library lets go on its own threads, so
  // that a release costs that thread no round trip.
  void RunLater(std::function<void()> job);
  // RunLater for dropping the reference `object` holds. Never throws: with too little
  // memory to queue the job it waits for some (UntilMemorySuffices), as objects go
  // from destructors.
  template <typename T>
  void Release(GObjectRef<T> object) noexcept;
  // Something to let go of a part at a time: called with a number of parts, it lets
  // go of about that many of what it holds, and tells whether any is left.
  using Remains = std::function<bool(size_t parts)>;
  // `object` as Remains let go of at once.
  template <typename T>
  static Remains Whole(T object);
  // Lets go of `remains` from the loop, a few hundred parts a turn at idle priority,
  // so that tearing down thousands of objects (a search's device proxies and their
  // documents) holds up neither the caller nor the loop's other work. The thread
  // runs on until they are all gone, also when its last holder lets go meanwhile (it
  // then finishes on its own). Component thread only.
  void ReleaseInBulk(std::vector<Remains> remains);

 private:
  struct Loop;

  ComponentThread();
  void Post(std::function<void()> job);
  static void Main(std::shared_ptr<Loop> loop, std::promise<std::thread::id> started);
  static gboolean ReleaseSome(gpointer loop);

  std::shared_ptr<Loop> loop_;
  std::thread thread_;
  std::thread::id id_;
};

template <typename Function>
auto ComponentThread::Run(Function&& function) -> decltype(function()) {
  using Result = decltype(function());
  if (IsCurrent()) return function();
  std::packaged_task<Result()> task(std::forward<Function>(function));
  std::future<Result> result = task.get_future();
  Post([&task] { task(); });
  return result.get();
}

template <typename T>
T ComponentThread::Await(std::future<T>& future) {
  if (IsCurrent()) {
    while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      g_main_context_iteration(Context(), TRUE);
    }
  }
  return future.get();
}

template <typename T>
void ComponentThread::Release(GObjectRef<T> object) noexcept {
  // The reference stays with this call until the job that drops it is queued, so
  // that no failure drops it here, on the wrong thread.
  T* held = object.Detach();
  if (held == nullptr) return;
  UntilMemorySuffices([this, held] { RunLater([held] { g_object_unref(held); }); });
}

template <typename T>
ComponentThread::Remains ComponentThread::Whole(T object) {
  auto held = std::make_shared<T>(std::move(object));
  return [held](size_t) mutable {
    held.reset();
    return false;
  };
}

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTTHREAD_H_
