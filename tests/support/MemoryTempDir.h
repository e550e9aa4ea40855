// MemoryTempDir: while it lives, temporary folders (TempDir, and with it TestDatabase
// and RegistryFile) are made in memory-backed storage, /dev/shm, when this machine
// has it; otherwise nothing changes.
//
// A test that commits many thousands of SQLite transactions needs this: on a disk
// that syncs every commit each one costs milliseconds, on tmpfs microseconds. The
// database behaves the same in both places.
//
// It sets TMPDIR and restores its previous value (or unsets it) when it goes, so
// create and destroy it while no other thread reads the environment: first and last
// in a test fixture.
#ifndef TEVDS_TESTS_SUPPORT_MEMORYTEMPDIR_H_
#define TEVDS_TESTS_SUPPORT_MEMORYTEMPDIR_H_

#include <optional>
#include <string>

class MemoryTempDir {
 public:
  MemoryTempDir();
  ~MemoryTempDir();
  MemoryTempDir(const MemoryTempDir&) = delete;
  MemoryTempDir& operator=(const MemoryTempDir&) = delete;

  // Whether temporary folders now go to memory-backed storage.
  bool InMemory() const { return changed_; }

 private:
  bool changed_;
  std::optional<std::string> previous_;
};

#endif  // TEVDS_TESTS_SUPPORT_MEMORYTEMPDIR_H_
