#include "components/controlpoint/ComponentThread.h"

#include <errno.h>
#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <system_error>

#include "components/controlpoint/QuietLog.h"
#include "platform/Mutex.h"

// What the thread function needs after the ComponentThread object may be gone: the
// loop, its context and the queue of marshalled jobs. Other threads never call GLib:
// they queue a job under a mutex and wake the loop through an eventfd that a
// source of the loop watches. (GLib's own cross-thread entry points take locks that a
// thread sanitizer cannot see.)
struct ComponentThread::Loop {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  int wakeup = -1;
  Mutex lock;
  std::deque<std::function<void()>> jobs GUARDED_BY(lock);
  bool woken GUARDED_BY(lock) = false;
  // ReleaseInBulk's references, the source that drops them, and the thread kept
  // running meanwhile (component thread only).
  std::deque<Remains> releases;
  GSource* releaser = nullptr;
  std::shared_ptr<ComponentThread> runningFor;

  ~Loop() {
    if (releaser != nullptr) g_source_unref(releaser);
    if (wakeup >= 0) close(wakeup);
    if (loop != nullptr) g_main_loop_unref(loop);
    if (context != nullptr) g_main_context_unref(context);
  }

  void Push(std::function<void()> job) {
    bool wake = false;
    {
      MutexLock hold(&lock);
      jobs.push_back(std::move(job));
      wake = !woken;
      woken = true;
    }
    if (wake) {
      uint64_t one = 1;
      ssize_t written = write(wakeup, &one, sizeof(one));
      (void)written;
    }
  }

  static gboolean Drain(gint fd, GIOCondition, gpointer data) {
    Loop* self = static_cast<Loop*>(data);
    uint64_t count;
    ssize_t read = ::read(fd, &count, sizeof(count));
    (void)read;
    for (;;) {
      std::function<void()> job;
      {
        MutexLock hold(&self->lock);
        if (self->jobs.empty()) {
          self->woken = false;
          return G_SOURCE_CONTINUE;
        }
        job = std::move(self->jobs.front());
        self->jobs.pop_front();
      }
      job();
    }
  }
};

gboolean ComponentThread::ReleaseSome(gpointer data) {
  auto* loop = static_cast<Loop*>(data);
  if (!loop->releases.front()(ReleasesPerTurn)) loop->releases.pop_front();
  if (!loop->releases.empty()) return G_SOURCE_CONTINUE;
  g_source_unref(loop->releaser);
  loop->releaser = nullptr;
  // The last holder may be this: the thread then finishes on its own.
  std::shared_ptr<ComponentThread> done = std::move(loop->runningFor);
  return G_SOURCE_REMOVE;
}

namespace {

// Dispatches what is still ready in `context`, so that completions and finalizers
// queued before the loop ended still run; bounded in case a source keeps firing.
void DrainContext(GMainContext* context) {
  for (int round = 0; round < 10000 && g_main_context_iteration(context, FALSE); ++round) {
  }
}

// The running thread, if any, and the lock that makes starting a new one wait until
// the previous one has been joined.
Mutex startLock;
std::weak_ptr<ComponentThread> running GUARDED_BY(startLock);

// Whether a thread function still runs. A thread whose last holder let go on the
// thread itself finishes detached; the next thread waits for it, so that two threads
// never run GLib at once. These are never destroyed: a detached thread may still be
// finishing while the process exits.
struct Finish {
  Mutex lock;
  ConditionVariable done;
  bool threadRunning GUARDED_BY(lock) = false;
};
Finish& Finishing() {
  static Finish* finish = new Finish();
  return *finish;
}

void NoteStarting() {
  Finish& finish = Finishing();
  MutexLock hold(&finish.lock);
  while (finish.threadRunning) finish.done.Wait(&finish.lock);
  finish.threadRunning = true;
}

void NoteFinished() {
  Finish& finish = Finishing();
  MutexLock hold(&finish.lock);
  finish.threadRunning = false;
  finish.done.NotifyAll();
}

}  // namespace

ComponentThread::ComponentThread() : loop_(std::make_shared<Loop>()) {}

std::shared_ptr<ComponentThread> ComponentThread::Acquire() {
  QuietLog::Install();
  MutexLock hold(&startLock);
  if (std::shared_ptr<ComponentThread> current = running.lock()) return current;
  NoteStarting();
  std::shared_ptr<ComponentThread> thread(new ComponentThread());
  thread->loop_->wakeup = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::promise<std::thread::id> started;
  std::future<std::thread::id> id = started.get_future();
  try {
    if (thread->loop_->wakeup < 0) throw std::system_error(errno, std::generic_category());
    thread->thread_ = std::thread(&ComponentThread::Main, thread->loop_, std::move(started));
  } catch (const std::system_error&) {
    NoteFinished();
    return nullptr;
  }
  thread->id_ = id.get();
  running = thread;
  return thread;
}

void ComponentThread::Main(std::shared_ptr<Loop> loop, std::promise<std::thread::id> started) {
  QuietLog::SilenceCurrentThread();
  loop->context = g_main_context_new();
  loop->loop = g_main_loop_new(loop->context, FALSE);
  g_main_context_push_thread_default(loop->context);
  GSource* jobs = g_unix_fd_source_new(loop->wakeup, G_IO_IN);
  g_source_set_callback(jobs, G_SOURCE_FUNC(&Loop::Drain), loop.get(), nullptr);
  g_source_attach(jobs, loop->context);
  started.set_value(std::this_thread::get_id());
  g_main_loop_run(loop->loop);
  DrainContext(loop->context);
  g_source_destroy(jobs);
  g_source_unref(jobs);
  g_main_context_pop_thread_default(loop->context);
  NoteFinished();
}

ComponentThread::~ComponentThread() {
  MutexLock hold(&startLock);
  if (IsCurrent()) {
    g_main_loop_quit(loop_->loop);
    thread_.detach();
    return;
  }
  GMainLoop* loop = loop_->loop;
  UntilMemorySuffices([this, loop] { loop_->Push([loop] { g_main_loop_quit(loop); }); });
  thread_.join();
}

GMainContext* ComponentThread::Context() const { return loop_->context; }

void ComponentThread::Post(std::function<void()> job) { loop_->Push(std::move(job)); }

void ComponentThread::ReleaseInBulk(std::vector<Remains> remains) {
  if (remains.empty()) return;
  Loop* loop = loop_.get();
  for (Remains& part : remains) loop->releases.push_back(std::move(part));
  if (loop->releaser != nullptr) return;
  loop->runningFor = shared_from_this();
  loop->releaser = g_idle_source_new();
  g_source_set_callback(loop->releaser, &ComponentThread::ReleaseSome, loop, nullptr);
  g_source_attach(loop->releaser, loop->context);
}

void ComponentThread::RunLater(std::function<void()> job) {
  if (IsCurrent()) {
    job();
  } else {
    Post(std::move(job));
  }
}
