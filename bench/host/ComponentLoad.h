// ComponentLoad: what the control-point component's thread costs while the
// benchmark host searches: its main-loop turns (each turn polls once) and its CPU
// time. It takes hold of the component thread (the one every finder of the process
// shares) and counts the polls of its main context from then on.
//
// Any thread; one object at a time.
#ifndef TEVDS_BENCH_HOST_COMPONENTLOAD_H_
#define TEVDS_BENCH_HOST_COMPONENTLOAD_H_

#include <sys/types.h>

#include <memory>

#include "components/controlpoint/ComponentThread.h"

class ComponentLoad {
 public:
  ComponentLoad();
  ~ComponentLoad();
  ComponentLoad(const ComponentLoad&) = delete;
  ComponentLoad& operator=(const ComponentLoad&) = delete;

  // The main-loop turns of the component thread since construction.
  static unsigned long Turns();
  // The CPU time (user and system) of the component thread so far, in milliseconds.
  double CpuMilliseconds() const;

 private:
  std::shared_ptr<ComponentThread> thread_;
  pid_t threadId_ = 0;
};

#endif  // TEVDS_BENCH_HOST_COMPONENTLOAD_H_
