#include "components/controlpoint/ComponentThread.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <system_error>

#include "components/controlpoint/QuietLog.h"

// What the thread function needs after the ComponentThread object may be gone: the
// loop, its context and the queue of marshalled jobs. The jobs travel through a
// queue under a std::mutex rather than as GSource data, so that the hand-over is
// visible to the thread sanitizer as well.
struct ComponentThread::Loop {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::mutex lock;
  std::deque<std::function<void()>> jobs;
  bool drainScheduled = false;

  ~Loop() {
    if (loop != nullptr) g_main_loop_unref(loop);
    if (context != nullptr) g_main_context_unref(context);
  }

  static gboolean Drain(gpointer data) {
    Loop* self = static_cast<Loop*>(data);
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard<std::mutex> hold(self->lock);
        if (self->jobs.empty()) {
          self->drainScheduled = false;
          return G_SOURCE_REMOVE;
        }
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      job();
    }
  }
};

namespace {

// Dispatches what is still ready in `context`, so that completions and finalizers
// queued before the loop ended still run; bounded in case a source keeps firing.
void DrainContext(GMainContext* context) {
  for (int round = 0; round < 10000 && g_main_context_iteration(context, FALSE); ++round) {
  }
}

}  // namespace

ComponentThread::ComponentThread() : loop_(std::make_shared<Loop>()) {
  loop_->context = g_main_context_new();
  loop_->loop = g_main_loop_new(loop_->context, FALSE);
}

std::shared_ptr<ComponentThread> ComponentThread::Start() {
  QuietLog::Install();
  std::shared_ptr<ComponentThread> thread(new ComponentThread());
  std::promise<std::thread::id> started;
  std::future<std::thread::id> id = started.get_future();
  try {
    thread->thread_ = std::thread(&ComponentThread::Main, thread->loop_, std::move(started));
  } catch (const std::system_error&) {
    return nullptr;
  }
  thread->id_ = id.get();
  return thread;
}

void ComponentThread::Main(std::shared_ptr<Loop> loop, std::promise<std::thread::id> started) {
  QuietLog::SilenceCurrentThread();
  g_main_context_push_thread_default(loop->context);
  // The loop must own the context before anyone can post to it, so the start is
  // announced from inside the running loop.
  GSource* announce = g_idle_source_new();
  auto* promise = new std::promise<std::thread::id>(std::move(started));
  g_source_set_callback(
      announce,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<std::promise<std::thread::id>*>(data);
        p->set_value(std::this_thread::get_id());
        delete p;
        return G_SOURCE_REMOVE;
      },
      promise, nullptr);
  g_source_attach(announce, loop->context);
  g_source_unref(announce);
  g_main_loop_run(loop->loop);
  DrainContext(loop->context);
  g_main_context_pop_thread_default(loop->context);
}

ComponentThread::~ComponentThread() {
  g_main_loop_quit(loop_->loop);
  if (IsCurrent()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

GMainContext* ComponentThread::Context() const { return loop_->context; }

void ComponentThread::Post(std::function<void()> job) {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> hold(loop_->lock);
    loop_->jobs.push_back(std::move(job));
    if (!loop_->drainScheduled) {
      loop_->drainScheduled = true;
      schedule = true;
    }
  }
  if (schedule) {
    g_main_context_invoke_full(loop_->context, G_PRIORITY_DEFAULT, &Loop::Drain, loop_.get(),
                               nullptr);
  }
}

void ComponentThread::Track(Operation* operation) { operations_.push_back(operation); }

void ComponentThread::Untrack(Operation* operation) {
  operations_.erase(std::remove(operations_.begin(), operations_.end(), operation),
                    operations_.end());
}

void ComponentThread::AbortOperations() {
  std::vector<Operation*> pending = operations_;
  for (Operation* operation : pending) operation->Abort();
}
