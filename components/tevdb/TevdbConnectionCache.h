// TevdbConnectionCache: the connection each thread closed last, kept for that
// thread's next Open. A thread keeps at most one; it is closed when the thread ends,
// when another takes its place, or when its file is no longer the one at its path.
// Internal to the component.
//
// On Windows it is not held by a thread_local object with a destructor: MinGW
// emulates thread-local storage, and at a thread's end it frees that storage before
// it runs the destructors of the thread_local objects that lived in it, which then
// work on freed memory (under winpthreads with its lock of thread keys held, so that
// the process hangs in its exit). There a slot of the system's own thread-local
// storage holds it, and the DLL's thread-detach notification closes it
// (TevdbDllMain.cpp); on Linux a thread_local object holds it and closes it.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTIONCACHE_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTIONCACHE_H_

#include <memory>
#include <string>

#include "components/tevdb/TevdbConnection.h"

class TevdbConnectionCache {
 public:
  virtual ~TevdbConnectionCache() = default;

  // The connection this thread keeps, when it is one to `path` that is still the
  // file it was opened on; null otherwise (a connection kept for another path or a
  // replaced file is closed).
  static std::unique_ptr<TevdbConnection> Take(const std::string& path);
  // Keeps `connection` for this thread after resetting it (TevdbConnection::Reset);
  // a connection that cannot be reset is closed. Either way the connection of the
  // caller is gone.
  static void Keep(std::unique_ptr<TevdbConnection> connection);
  // Closes the connection this thread keeps, if any: called as the thread ends.
  static void CloseForThisThread();
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBCONNECTIONCACHE_H_
