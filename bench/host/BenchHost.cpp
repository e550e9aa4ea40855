// tevds-bench-host: the library's side of the whole-process benchmarks. A host of
// DeviceSearcher with the real control-point component, as an application would
// be, that times what the benchmark drivers ask about and prints one line:
//
//   RESULT recorded=N first_ms=T1 all_ms=T2 stop_ms=T3 rss_kb=R cycles=C ...
//
// with turns (the component thread's main-loop turns until all_ms, or the end),
// component_cpu_ms (that thread's CPU time over the same span) and dropped (the
// datagrams the kernel dropped on the process's UDP sockets, its SSDP sockets).
//
//   --expect N      wait until N devices were recorded (OnDeviceAdded or
//                   OnDeviceUpdated of N distinct UDNs); all_ms is when the Nth came.
//   --idle-ms M     instead, let the search run M milliseconds (nothing need be found).
//   --stop-after-ms M  stop M milliseconds after the start, whatever was recorded
//                   (a handler may then be waiting on a slow device).
//   --cycles K --simulator PID
//                   after the first N, K times: signal the simulator to withdraw its
//                   devices (SIGUSR1), wait for N OnDeviceRemoved, signal it to
//                   announce them again (SIGUSR2), wait for N recorded; rss_kb is
//                   sampled after each cycle (rss_cycle_first_kb, rss_kb at the end).
//   --timeout S     give up after S seconds (exit status 1).
//
// stop_ms is the time StopSearch took. The database and the settings come from the
// settings file named by TEVDS_REGISTRY_FILE, which the driver writes. Runs only
// inside a private network namespace.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "api/DeviceSearcher.h"
#include "bench/host/ComponentLoad.h"
#include "bench/support/BenchEnvironment.h"
#include "components/controlpoint/ControlPoint.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Counts the callbacks; they come on the library's worker thread.
class CountingHost : public _IDeviceSearcherEvent {
 public:
  void OnDeviceAdded(const wchar_t* udn) override { Recorded(udn); }
  void OnDeviceUpdated(const wchar_t* udn) override { Recorded(udn); }
  void OnDeviceRemoved(const wchar_t* udn) override {
    std::lock_guard<std::mutex> hold(lock_);
    present_.erase(udn);
    ++removed_;
    changed_.notify_all();
  }
  void OnDeviceExpired(const wchar_t*) override {}
  void OnConnectionChecked(const wchar_t*) override {}

  // Waits until `count` devices are present (recorded and not removed since), or
  // until `deadline`. The time the count was reached, or nothing.
  bool WaitForPresent(size_t count, Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_until(hold, deadline, [&] { return present_.size() >= count; });
  }
  bool WaitForNonePresent(Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_until(hold, deadline, [&] { return present_.empty(); });
  }

  size_t Present() const {
    std::lock_guard<std::mutex> hold(lock_);
    return present_.size();
  }
  Clock::time_point First() const {
    std::lock_guard<std::mutex> hold(lock_);
    return first_;
  }
  Clock::time_point Last() const {
    std::lock_guard<std::mutex> hold(lock_);
    return last_;
  }
  size_t Recordings() const {
    std::lock_guard<std::mutex> hold(lock_);
    return recordings_;
  }

 private:
  void Recorded(const wchar_t* udn) {
    std::lock_guard<std::mutex> hold(lock_);
    Clock::time_point now = Clock::now();
    if (recordings_++ == 0) first_ = now;
    if (present_.insert(udn).second) last_ = now;
    changed_.notify_all();
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::set<std::wstring> present_;
  size_t recordings_ = 0;
  size_t removed_ = 0;
  Clock::time_point first_;
  Clock::time_point last_;
};

struct Options {
  long expect = 0;
  long idleMs = 0;
  long stopAfterMs = 0;
  long cycles = 0;
  long simulator = 0;
  long timeoutSeconds = 120;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    long value = strtol(argv[i + 1], nullptr, 10);
    if (name == "--expect") {
      options->expect = value;
    } else if (name == "--idle-ms") {
      options->idleMs = value;
    } else if (name == "--stop-after-ms") {
      options->stopAfterMs = value;
    } else if (name == "--cycles") {
      options->cycles = value;
    } else if (name == "--simulator") {
      options->simulator = value;
    } else if (name == "--timeout") {
      options->timeoutSeconds = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && (options->cycles == 0 || options->simulator > 0);
}

// Withdraws and brings back the simulator's devices `cycles` times. False when a
// cycle did not complete before `deadline`.
bool RunCycles(CountingHost& host, const Options& options, Clock::time_point deadline,
               long* completed, long* firstCycleRss) {
  for (*completed = 0; *completed < options.cycles; ++*completed) {
    kill(static_cast<pid_t>(options.simulator), SIGUSR1);
    if (!host.WaitForNonePresent(deadline)) return false;
    kill(static_cast<pid_t>(options.simulator), SIGUSR2);
    if (!host.WaitForPresent(static_cast<size_t>(options.expect), deadline)) return false;
    if (*completed == 0) *firstCycleRss = BenchEnvironment::ResidentKilobytes();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: tevds-bench-host [--expect N] [--idle-ms M] [--stop-after-ms M] "
            "[--cycles K --simulator PID] [--timeout S]\n");
    return 2;
  }
  if (!BenchEnvironment::RequirePrivateNetwork("tevds-bench-host")) return 2;

  DWORD cookie = 0;
  if (FAILED(CpRegisterComponent(&cookie))) {
    fprintf(stderr, "tevds-bench-host: the control-point component cannot be registered\n");
    return 2;
  }
  long rssBefore = BenchEnvironment::ResidentKilobytes();
  CountingHost host;
  ComponentLoad load;
  bool complete = true;
  long cycles = 0;
  long firstCycleRss = 0;
  double stopMs = 0;
  Clock::time_point start;
  {
    DeviceSearcher searcher;
    start = Clock::now();
    Clock::time_point deadline = start + std::chrono::seconds(options.timeoutSeconds);
    searcher.StartSearch(&host);
    if (options.stopAfterMs > 0) {
      host.WaitForPresent(SIZE_MAX, start + std::chrono::milliseconds(options.stopAfterMs));
    } else if (options.idleMs > 0) {
      host.WaitForPresent(SIZE_MAX, start + std::chrono::milliseconds(options.idleMs));
    } else {
      complete = host.WaitForPresent(static_cast<size_t>(options.expect), deadline);
      if (complete && options.cycles > 0) {
        complete = RunCycles(host, options, deadline, &cycles, &firstCycleRss);
      }
    }
    const unsigned long turns = ComponentLoad::Turns();
    const double componentCpuMs = load.CpuMilliseconds();
    const unsigned long dropped = BenchEnvironment::DroppedDatagrams();
    long rss = BenchEnvironment::ResidentKilobytes();
    Clock::time_point stopping = Clock::now();
    searcher.StopSearch();
    stopMs = MillisecondsSince(stopping, Clock::now());
    printf(
        "RESULT recorded=%zu recordings=%zu first_ms=%.1f all_ms=%.1f stop_ms=%.2f "
        "rss_before_kb=%ld rss_kb=%ld rss_cycle_first_kb=%ld cycles=%ld complete=%d turns=%lu "
        "component_cpu_ms=%.0f dropped=%lu\n",
        host.Present(), host.Recordings(),
        host.Recordings() > 0 ? MillisecondsSince(start, host.First()) : 0.0,
        host.Present() > 0 ? MillisecondsSince(start, host.Last()) : 0.0, stopMs, rssBefore, rss,
        firstCycleRss, cycles, complete ? 1 : 0, turns, componentCpuMs, dropped);
    fflush(stdout);
  }
  CpRevokeComponent(cookie);
  return complete ? 0 : 1;
}
