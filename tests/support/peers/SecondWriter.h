// SecondWriter: another writer of the test's database file, as a second searcher or
// another program would be, driven by the test: through a connection of this process
// (LocalSecondWriter) or from another process (DatabasePeer, tevds-dbpeer). Tests run
// the same cases with both. Thread safe; the object must be made on the test's main
// thread, whose end also ends a peer process.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_SECONDWRITER_H_
#define TEVDS_TESTS_SUPPORT_PEERS_SECONDWRITER_H_

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/fixtures/DatabaseLock.h"

class SecondWriter {
 public:
  virtual ~SecondWriter() = default;

  // Where the writer runs: "local" or "process", for test names and traces.
  virtual const char* Where() const = 0;

  // Takes `kind` of lock without waiting, in a transaction of its own: false when
  // another connection's lock stands in the way. At most one lock at a time.
  virtual bool Lock(DatabaseLock::Kind kind) = 0;
  // Ends the lock's transaction; nothing when no lock is held.
  virtual void Release() = 0;

  // Begins ReplacePeerCapabilities(serverId, count), waiting for locks as long as
  // needed, and returns once it is done or has had to wait for a lock; true in the
  // first case. One replacement at a time.
  virtual bool BeginReplace(long serverId, int count) = 0;
  // Waits until the replacement begun last is done; false after `limit`.
  virtual bool WaitReplaced(std::chrono::milliseconds limit) = 0;
};

// The writer of `where` ("local" or "process") on the database at `path`. Throws
// std::runtime_error when it cannot be made (a peer process that does not start, or
// one this system does not have).
std::unique_ptr<SecondWriter> MakeSecondWriter(const std::string& where, const std::string& path);
// Why this system has no writer of `where`, for a test to skip with; null when it has
// one. The peer process is Linux's: it is started and commanded with POSIX calls.
const char* SecondWriterUnavailable(const std::string& where);

#endif  // TEVDS_TESTS_SUPPORT_PEERS_SECONDWRITER_H_
