/*
 * Redirects TMPDIR for the lifetime of the object.
 */
#include "tests/support/MemoryTempDir.h"

#include <stdlib.h>

#include <filesystem>

#include "tests/support/Environment.h"

namespace {

const char kVariable[] = "TMPDIR";
const char kMemoryFolder[] = "/dev/shm";

}  // namespace

MemoryTempDir::MemoryTempDir() : changed_(false) {
  std::error_code error;
  // The overload with an error code returns false instead of throwing.
  if (!std::filesystem::is_directory(kMemoryFolder, error)) return;
  const char* value = getenv(kVariable);
  // Copied, since changing the variable may invalidate the pointer. Left empty, it tells the
  // destructor to unset.
  if (value != nullptr) previous_ = value;
  SetEnv(kVariable, kMemoryFolder);
  changed_ = true;
}

MemoryTempDir::~MemoryTempDir() {
  if (!changed_) return;
  if (previous_) {
    SetEnv(kVariable, previous_->c_str());
  } else {
    UnsetEnv(kVariable);
  }
}
