#include "components/tevdb/TevdbConnectionCache.h"

#include "platform/Platform.h"

namespace {

#if defined(_WIN32)
// A slot of the system's thread-local storage, which a thread keeps until it is
// gone: the DLL's thread-detach notification still reads it (MinGW's emulated
// storage may be freed by then). Allocated when the DLL loads, freed when it unloads.
class ThreadSlot {
 public:
  ThreadSlot() : index_(TlsAlloc()) {}
  ~ThreadSlot() {
    if (index_ != TLS_OUT_OF_INDEXES) TlsFree(index_);
  }
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  TevdbConnection* Get() const {
    if (index_ == TLS_OUT_OF_INDEXES) return nullptr;
    return static_cast<TevdbConnection*>(TlsGetValue(index_));
  }
  bool Set(TevdbConnection* connection) const {
    return index_ != TLS_OUT_OF_INDEXES && TlsSetValue(index_, connection);
  }

 private:
  const DWORD index_;
};
#else
// Native thread-local storage, which stays valid until its destructors have run:
// the slot's destructor closes what it holds as the thread ends.
class ThreadSlot {
 public:
  ~ThreadSlot() { delete connection_; }

  TevdbConnection* Get() const { return connection_; }
  bool Set(TevdbConnection* connection) {
    connection_ = connection;
    return true;
  }

 private:
  TevdbConnection* connection_ = nullptr;
};
#endif

// Owns the connection it holds.
#if defined(_WIN32)
const ThreadSlot slot;
#else
thread_local ThreadSlot slot;
#endif

}  // namespace

std::unique_ptr<TevdbConnection> TevdbConnectionCache::Take(const std::string& path) {
  std::unique_ptr<TevdbConnection> connection(slot.Get());
  slot.Set(nullptr);
  if (connection && !connection->IsStill(path)) connection.reset();
  return connection;
}

void TevdbConnectionCache::Keep(std::unique_ptr<TevdbConnection> connection) {
  if (!connection->Reset()) return;
  CloseForThisThread();
  if (slot.Set(connection.get())) connection.release();
}

void TevdbConnectionCache::CloseForThisThread() {
  delete slot.Get();
  slot.Set(nullptr);
}
