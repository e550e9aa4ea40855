/*
 * Plays a second database writer inside the test process, and picks between it and a separate peer
 * process. BeginReplace starts a thread that runs Replace, which reports its progress through Set;
 * BeginReplace and WaitReplaced sleep on changed_ until the state they need appears. mutex_ guards
 * both replacement_ and lock_, while replacer_ is touched just by the calling thread.
 */
#include "tests/support/peers/LocalSecondWriter.h"

#include <stdexcept>

#if !defined(_WIN32)
#include "tests/support/peers/DatabasePeer.h"
#endif
#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/peers/PeerWrites.h"

namespace {

// As long as tevds-dbpeer waits for a lock.
const std::chrono::milliseconds kLockPatience(60000);

}  // namespace

LocalSecondWriter::LocalSecondWriter(const std::string& path)
    : path_(path), replacement_(Replacement::kNone) {}

LocalSecondWriter::~LocalSecondWriter() {
  // A std::thread destroyed while still joinable ends the program, and the thread uses this
  // object's members.
  if (replacer_.joinable()) replacer_.join();
}

bool LocalSecondWriter::Lock(DatabaseLock::Kind kind) {
  std::lock_guard<std::mutex> hold(mutex_);
  try {
    // The new lock is taken before reset drops the old one, so a failed attempt leaves an earlier
    // lock in place.
    lock_.reset(new DatabaseLock(path_, kind));
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

void LocalSecondWriter::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  lock_.reset();
}

// Returns once the replacement has ended or has met a lock. True means already committed; false
// means waiting or failed, and WaitReplaced tells these apart.
bool LocalSecondWriter::BeginReplace(long serverId, int count) {
  if (replacer_.joinable()) replacer_.join();
  // Set before the thread starts: otherwise the wait below could see the result of the previous
  // replacement and return at once.
  Set(Replacement::kRunning);
  replacer_ = std::thread(&LocalSecondWriter::Replace, this, serverId, count);
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [this] { return replacement_ != Replacement::kRunning; });
  return replacement_ == Replacement::kDone;
}

// False when the limit passes or the replacement failed. A failure ends the wait early.
bool LocalSecondWriter::WaitReplaced(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(mutex_);
  return changed_.wait_for(hold, limit, [this] {
    return replacement_ == Replacement::kDone || replacement_ == Replacement::kFailed;
  }) && replacement_ == Replacement::kDone;
}

void LocalSecondWriter::Replace(long serverId, int count) {
  try {
    SqliteConnection connection(path_, false, 0);
    connection.WaitWhenBusy([this] { Set(Replacement::kWaiting); }, kLockPatience);
    ReplacePeerCapabilities(connection, serverId, count);
    Set(Replacement::kDone);
  } catch (const std::runtime_error&) {
    Set(Replacement::kFailed);
  }
}

void LocalSecondWriter::Set(Replacement state) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    replacement_ = state;
  }
  changed_.notify_all();
}

std::unique_ptr<SecondWriter> MakeSecondWriter(const std::string& where, const std::string& path) {
  // On Windows "process" throws here; a name other than "process" yields the local writer.
  if (const char* why = SecondWriterUnavailable(where)) throw std::runtime_error(why);
#if !defined(_WIN32)
  if (where == "process") return std::unique_ptr<SecondWriter>(new DatabasePeer(path));
#endif
  return std::unique_ptr<SecondWriter>(new LocalSecondWriter(path));
}

const char* SecondWriterUnavailable(const std::string& where) {
#if defined(_WIN32)
  if (where == "process") return "Linux only: the peer program is started with fork and exec";
#else
  (void)where;
#endif
  return nullptr;
}
