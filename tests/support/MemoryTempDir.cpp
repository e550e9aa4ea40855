#include "tests/support/MemoryTempDir.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

const char kVariable[] = "TMPDIR";
const char kMemoryFolder[] = "/dev/shm";

}  // namespace

MemoryTempDir::MemoryTempDir() : changed_(false) {
  if (access(kMemoryFolder, W_OK | X_OK) != 0) return;
  const char* value = getenv(kVariable);
  if (value != nullptr) previous_ = value;
  setenv(kVariable, kMemoryFolder, 1);
  changed_ = true;
}

MemoryTempDir::~MemoryTempDir() {
  if (!changed_) return;
  if (previous_) {
    setenv(kVariable, previous_->c_str(), 1);
  } else {
    unsetenv(kVariable);
  }
}
