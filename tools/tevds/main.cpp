#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/tevds/OutputBuffer.h"
#include "tools/tevds/Tool.h"

namespace {

// A standard descriptor that is closed would be taken by the next file opened (the
// database, say), and the tool's output would land in it. A closed one is taken by
// /dev/null opened for reading only, so that writes to it fail (EBADF) as they
// should, and are reported.
void OccupyClosedStandardDescriptors() {
  for (int file = 0; file <= 2; ++file) {
    if (fcntl(file, F_GETFD) >= 0) continue;
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != file) {
      dup2(null, file);
      close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OccupyClosedStandardDescriptors();
  // A closed pipe shows as EPIPE on the write, which the tool reports, rather than as
  // a signal that ends it without a word (GLib ignores SIGPIPE anyway once the
  // control point runs).
  signal(SIGPIPE, SIG_IGN);
  OutputBuffer output(STDOUT_FILENO);
  std::streambuf* previous = std::cout.rdbuf(&output);
  const int code = Tool::Run(std::vector<std::string>(argv + 1, argv + argc));
  std::cout.rdbuf(previous);
  return code;
}
