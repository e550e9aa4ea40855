// ComponentThread: the thread on which the control-point component runs GLib.
//
// The thread owns a GMainContext of its own, pushed as its thread default before any
// GLib, GSSDP or GUPnP object is created, and runs a GMainLoop on it. Every GObject
// of the component is created, used and released on this thread only; the COM
// objects that other threads call marshal each call onto it with Run, which waits
// for the result. Events and asynchronous completions therefore arrive on this
// thread too.
//
// Lifetime: the thread is shared (std::shared_ptr) by the finder and by every object
// that the finder hands out, and it runs as long as one of them holds it. When the
// last holder lets go, the loop is quit, whatever is still pending in the context is
// dispatched, the context is popped and the thread is joined; if the last holder
// lets go on the component thread itself, the thread finishes on its own instead.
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

class ComponentThread {
 public:
  // An asynchronous operation waiting for the loop (an action call, a description
  // fetch). Operations register themselves while they are pending so that the
  // finder can abort them when it is released.
  class Operation {
   public:
    virtual ~Operation() = default;
    // Ends the operation as soon as possible; it still completes through its own
    // callback. Called on the component thread.
    virtual void Abort() = 0;
  };

  // Starts a component thread. Null when the thread could not be started.
  static std::shared_ptr<ComponentThread> Start();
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

  // Operation bookkeeping; component thread only.
  void Track(Operation* operation);
  void Untrack(Operation* operation);
  // Aborts every pending operation.
  void AbortOperations();

 private:
  struct Loop;

  ComponentThread();
  void Post(std::function<void()> job);
  static void Main(std::shared_ptr<Loop> loop, std::promise<std::thread::id> started);

  std::shared_ptr<Loop> loop_;
  std::thread thread_;
  std::thread::id id_;
  std::vector<Operation*> operations_;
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

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_COMPONENTTHREAD_H_
