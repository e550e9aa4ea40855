/*
 * Runs the host's side of a search. Its operations take startLock and so never overlap, while the
 * finder's reports take no startLock and only queue an item, since a stop holds that lock until
 * the worker has ended. Device work is not done here: Post hands it to the worker.
 */
#include "engine/DeviceSearcherImpl.h"

#include <new>

#include "engine/CSLock.h"
#include "platform/ComPtr.h"

DeviceSearcherImpl::DeviceSearcherImpl()
    : finder(nullptr),
      started(false),
      eventSink(nullptr),
      maintenanceThread(nullptr),
      maintenanceThreadId(0),
      maintenanceStopEvent(nullptr),
      references_(1) {}

DeviceSearcherImpl::~DeviceSearcherImpl() {
  // Must run here, not in the base destructor: until it is joined, the worker uses this class's
  // members and overrides.
  StopSearch();
  if (finder != nullptr) {
    finder->Release();
    finder = nullptr;
  }
}

long DeviceSearcherImpl::StartSearch(_IDeviceSearcherEvent* newHost) {
  CSLock hold(&startLock);
  if (!started) {
    {
      CSLock holdHost(&hostLock);
      host = newHost;
    }
    // The host is stored first, so the worker's first item already finds it.
    StartWorkerThread();
    started = true;
  }
  return 0;
}

long DeviceSearcherImpl::StopSearch() {
  CSLock hold(&startLock);
  if (!started) return 1;
  // Joined before hostLock is taken, as a worker that needs the host to finish would otherwise
  // block the join.
  StopWorkerThread();
  {
    CSLock holdHost(&hostLock);
    host = nullptr;
  }
  started = false;
  return 0;
}

// The worker may release the finder at any time after a failure; a reference taken
// under finderLock keeps it alive for the call.
void DeviceSearcherImpl::PolingDiscovery() {
  CSLock hold(&startLock);
  if (!started) return;
  ComPtr<ICpFinder> current;
  {
    CSLock holdFinder(&finderLock);
    current = ComPtr<ICpFinder>(finder);
  }
  // Null until the worker has created the finder; the poll then does nothing.
  if (current) current->SearchAgain();
}

long DeviceSearcherImpl::CheckDeviceConnection(const wchar_t* udn) {
  CSLock hold(&startLock);
  if (!started || udn == nullptr) return 1;
  // Out of memory the item cannot be queued: nothing is, and the host hears so.
  try {
    Post(NotifyConnectionCheck, udn);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

long DeviceSearcherImpl::OnFinderNotice() { return 0; }

long DeviceSearcherImpl::OnDeviceAppeared(const wchar_t* udn) {
  Post(NotifyDeviceAdded, udn);
  return 0;
}

long DeviceSearcherImpl::OnDeviceDisappeared(const wchar_t* udn) {
  Post(NotifyDeviceRemoved, udn);
  return 0;
}

long DeviceSearcherImpl::OnFinderReport(LONG, LONG) { return 0; }

void DeviceSearcherImpl::AddReference() { references_.fetch_add(1); }

void DeviceSearcherImpl::ReleaseReference() {
  // fetch_sub returns the count before the release: of two owners, the first sees 2, the second
  // sees 1 and deletes.
  if (references_.fetch_sub(1) == 1) delete this;
}
