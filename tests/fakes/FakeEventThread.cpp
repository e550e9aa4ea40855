#include "tests/fakes/FakeEventThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/Platform.h"

// Shared with the thread, so that a thread told to stop from inside one of its own
// tasks can outlive the FakeEventThread object.
struct FakeEventThread::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> tasks;
  bool running = false;
  bool stopping = false;
  std::thread::id id;
};

FakeEventThread::FakeEventThread() : state_(std::make_shared<State>()) {}

FakeEventThread::~FakeEventThread() { Stop(); }

void FakeEventThread::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->stopping) return;
  state_->tasks.push_back(std::move(task));
  if (!thread_.joinable()) {
    thread_ = std::thread(&FakeEventThread::Run, state_);
    state_->id = thread_.get_id();
  }
  state_->wake.notify_one();
}

bool FakeEventThread::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->idle.wait_for(lock, timeout,
                               [this] { return state_->tasks.empty() && !state_->running; });
}

std::thread::id FakeEventThread::Id() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->id;
}

void FakeEventThread::Stop() {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    discarded.swap(state_->tasks);
    state_->wake.notify_one();
    state_->idle.notify_all();
  }
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void FakeEventThread::Run(std::shared_ptr<State> state) {
  HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->wake.wait(lock, [&state] { return state->stopping || !state->tasks.empty(); });
    if (state->stopping) break;
    std::function<void()> task = std::move(state->tasks.front());
    state->tasks.pop_front();
    state->running = true;
    lock.unlock();
    task();
    // The task (and what it holds) goes before the idle signal, so that a waiter
    // sees every effect of the task, releases included.
    task = nullptr;
    lock.lock();
    state->running = false;
    if (state->tasks.empty()) state->idle.notify_all();
  }
  lock.unlock();
  if (SUCCEEDED(joined)) CoUninitialize();
}
