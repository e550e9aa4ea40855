// OutputWatch: notices that the tool's standard output was closed at its other end
// (the reader of a pipe went away, the terminal hung up) while nothing is being
// written, so that `tevds search | head -3` ends as soon as head has its lines,
// not when the search would have.
//
// A thread waits in poll() for an error or hang-up on the descriptor; when one comes
// it calls `onClosed` once, on that thread. Files and /dev/null never report one.
// The destructor ends the thread.
#ifndef TEVDS_TOOLS_TEVDS_OUTPUTWATCH_H_
#define TEVDS_TOOLS_TEVDS_OUTPUTWATCH_H_

#include <functional>
#include <thread>

class OutputWatch {
 public:
  OutputWatch(int file, std::function<void()> onClosed);
  ~OutputWatch();
  OutputWatch(const OutputWatch&) = delete;
  OutputWatch& operator=(const OutputWatch&) = delete;

 private:
  void Watch();

  int file_;
  std::function<void()> onClosed_;
  // Written by the destructor to end the wait.
  int wake_[2] = {-1, -1};
  std::thread watcher_;
};

#endif  // TEVDS_TOOLS_TEVDS_OUTPUTWATCH_H_
