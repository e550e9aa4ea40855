#include "bench/support/BenchEnvironment.h"

#include <dirent.h>
#include <linux/sock_diag.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "tests/sim/LocalNetwork.h"

bool BenchEnvironment::RequirePrivateNetwork(const char* program) {
  std::string reason;
  if (LocalNetwork::IsPrivate(&reason)) return true;
  fprintf(stderr,
          "%s: refusing to run outside a private network namespace (%s); run it through "
          "tests/netns/netns-run --veth\n",
          program, reason.c_str());
  return false;
}

long BenchEnvironment::ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

unsigned long BenchEnvironment::DroppedDatagrams() {
  unsigned long dropped = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  while (struct dirent* entry = readdir(fds)) {
    const int fd = atoi(entry->d_name);
    int type = 0;
    socklen_t length = sizeof type;
    if (entry->d_name[0] == '.' || fd == dirfd(fds) ||
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) {
      continue;
    }
    uint32_t memory[SK_MEMINFO_VARS] = {};
    length = sizeof memory;
    if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0) {
      dropped += memory[SK_MEMINFO_DROPS];
    }
  }
  closedir(fds);
  return dropped;
}

double BenchEnvironment::Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
