// BenchEnvironment: what the benchmark programs share: the network-namespace guard,
// the process's resident memory, the datagrams dropped on its sockets and the median
// of a series.
#ifndef TEVDS_BENCH_SUPPORT_BENCHENVIRONMENT_H_
#define TEVDS_BENCH_SUPPORT_BENCHENVIRONMENT_H_

#include <string>
#include <vector>

class BenchEnvironment {
 public:
  virtual ~BenchEnvironment() = default;

  // True inside a private namespace made by tests/netns/netns-run; otherwise prints
  // why `program` refuses to run and returns false. Every benchmark that speaks
  // SSDP or HTTP calls this first.
  static bool RequirePrivateNetwork(const char* program);

  // The resident set size of this process (VmRSS), in KiB; 0 when unreadable.
  static long ResidentKilobytes();

  // The datagrams the kernel dropped, their receive buffer being full, on the UDP
  // sockets this process has open now (SO_MEMINFO), summed.
  static unsigned long DroppedDatagrams();

  // The median of `values` (0 for none).
  static double Median(std::vector<double> values);
};

#endif  // TEVDS_BENCH_SUPPORT_BENCHENVIRONMENT_H_
