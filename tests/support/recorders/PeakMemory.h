// PeakMemory: the peak resident set of this process (VmHWM), for tests that show an
// attack or a large input does not grow the memory of the code under test.
//
//   PeakMemory::Reset();             // the peak starts again from what is resident now
//   ... the work ...
//   EXPECT_LT(PeakMemory::GrowthBytes(), 100 << 20);
//
// Reset writes to /proc/self/clear_refs; GrowthBytes is the peak since Reset minus
// what was resident at Reset. Linux only. In a sanitizer build (kSanitizerBuild)
// peaks do not measure the code alone.
#ifndef TEVDS_TESTS_SUPPORT_RECORDERS_PEAKMEMORY_H_
#define TEVDS_TESTS_SUPPORT_RECORDERS_PEAKMEMORY_H_

#include <stddef.h>

class PeakMemory {
 public:
  // Throws std::runtime_error when the kernel does not let the peak be reset.
  static void Reset();
  // How far the peak rose above the resident set at Reset, in bytes.
  static size_t GrowthBytes();

 private:
  static size_t StatusKb(const char* field);
  static size_t residentAtReset_;
};

#endif  // TEVDS_TESTS_SUPPORT_RECORDERS_PEAKMEMORY_H_
