// FakeEventThread: the fake component's own thread, which runs posted tasks one at a
// time in the order they were posted (the fake finder delivers its asynchronous
// events on it).
//
// The thread starts with the first Post and joins COM's multithreaded apartment for
// its life, as a component's threads do. Tasks run without any lock of this class
// held, so a task may Post further tasks.
//
// Stop (also run by the destructor) discards the tasks still queued, lets the one
// running finish and ends the thread. Called on the thread itself (from inside a
// task, say when a task drops the last reference to its owner), it does not wait:
// the thread ends as soon as that task returns, and it touches nothing of this
// object after that.
#ifndef TEVDS_TESTS_FAKES_FAKEEVENTTHREAD_H_
#define TEVDS_TESTS_FAKES_FAKEEVENTTHREAD_H_

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class FakeEventThread {
 public:
  FakeEventThread();
  ~FakeEventThread();
  FakeEventThread(const FakeEventThread&) = delete;
  FakeEventThread& operator=(const FakeEventThread&) = delete;

  // Queues `task`; it is dropped without running once Stop has begun. Any thread.
  void Post(std::function<void()> task);
  // Waits until no task is queued or running: true, or false after `timeout`. Any
  // thread but the event thread itself.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // The thread's id; a default id before the first Post.
  std::thread::id Id() const;
  void Stop();

 private:
  struct State;
  static void Run(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEEVENTTHREAD_H_
