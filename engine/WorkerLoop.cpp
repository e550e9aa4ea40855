// The worker thread of DeviceSearcherImpl: start-up, the wait-and-drain loop, the
// routing of queued items to their handlers, and the shutdown.
#include <new>
#include <string>

#include "db/ServerStatements.h"
#include "db/tevdb.h"
#include "engine/DeviceSearcherImpl.h"
#include "engine/Diagnostics.h"
#include "engine/OwnedHandles.h"
#include "engine/Settings.h"
#include "platform/BStr.h"
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"

namespace {

void ReportDatabaseFault(const Diagnostics& diagnostics, const wchar_t* fault, int32_t result) {
  diagnostics.Report(std::wstring(L"the database ") + fault + L" (SQLite result " +
                     std::to_wstring(result) +
                     L"): no device can be recorded. It must exist with the tables "
                     L"server_tbl and server_capability_tbl (share/tevds/server.sql).");
}

// Every stored device counts as absent until it is seen again in this search; the
// row with server_id 1 belongs to the database's owner and keeps its status. A reset
// that the database refuses as busy is tried again before any item is handled, so
// that it never lands after a device this search recorded. The search goes on
// whatever the outcome: each handler opens the database afresh.
void ResetDevicePresence(tevdb& database, const DeviceSearcherImplBase& engine) {
  const std::wstring statement = MakeStatusResetStatement();
  const bool opened = OpenEngineDatabase(database, engine);
  const int32_t openResult = database.LastResult;
  if (!opened) ReportDatabaseFault(engine.diagnostics, L"cannot be opened", openResult);
  ChangeAttempts reset(engine, ChangeWarning::Departure, L"",
                       L"the search's first statement (every recorded device absent until seen "
                       L"again)");
  if (!reset.Store(
          [&] { return ExecuteChange(database, engine, statement) ? 0 : Refusal(database); })) {
    ReportDatabaseFault(engine.diagnostics, L"refused the search's first statement",
                        database.LastResult);
    if (opened) {
      reset.WarnNotStored();
    } else {
      reset.WarnRefused(openResult);
    }
  }
  database.Close();
}

}  // namespace

void DeviceSearcherImpl::WorkerThreadMain() {
  Diagnostics::ThreadScope reportsOfThisEngine(&diagnostics);
  diagnostics.BeginSearch();
  HRESULT comResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  dbBusyTimeout = ReadNumberSetting(SettingDbBusyTimeout, DefaultDbBusyTimeout);
  dbRetryInterval = ReadNumberSetting(SettingDbRetryInterval, DefaultDbRetryInterval);
  dbRetryCount = ReadNumberSetting(SettingDbRetryCount, DefaultDbRetryCount);
  tevdb database;
  // Exits: 0 for a stop, -1 for a failure; both go on to the shutdown. Running out
  // of memory outside a handler ends the worker the same way, as a failure.
  try {
    ResetDevicePresence(database, *this);
    if (!CreateDeviceFinder()) throw -1;
    {
      BStr target(L"upnp:rootdevice");
      const HRESULT begun = finder->BeginSearch(target.Get());
      if (FAILED(begun)) {
        diagnostics.Report(L"the device finder cannot search (BeginSearch " +
                           Diagnostics::Code(begun) + L"): the search has ended");
        throw -1;
      }
    }
    StartMaintenanceThread();
    for (;;) {
      HANDLE handles[2] = {queueEvent, stopEvent};
      DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
      if (wait == WAIT_OBJECT_0) {
        if (!RunQueuedItems()) throw 0;
      } else if (wait == WAIT_OBJECT_0 + 1) {
        throw 0;
      } else if (wait != WAIT_TIMEOUT) {
        diagnostics.Report(L"waiting for work failed: the search has ended");
        throw -1;
      }
    }
  } catch (int) {
  } catch (const std::bad_alloc&) {
  }
  ShutDownWorker(comResult);
}

// One wake-up may stand for many pushes, so the queue is emptied each time. False
// when the stop was seen; the item popped at that moment is dropped unhandled.
bool DeviceSearcherImpl::RunQueuedItems() {
  _NotifyEvent item;
  while (queue.Pop(item)) {
    if (WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0) return false;
    RouteNotifyEvent(item);
  }
  return true;
}

// A handler that throws (out of memory, say) loses its item, not the process.
void DeviceSearcherImpl::RouteNotifyEvent(const _NotifyEvent& item) {
  try {
    switch (item.kind) {
      case NotifyDeviceAdded:
        HandleDeviceArrival(item.udn.c_str());
        break;
      case NotifyDeviceRemoved:
        HandleDeviceDeparture(item.udn.c_str());
        break;
      case NotifyMaintenance:
        RouteMaintenance();
        break;
      case NotifyConnectionCheck:
        RouteConnectionCheck(item.udn.c_str());
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

void DeviceSearcherImpl::RouteMaintenance() { HandleMaintenance(); }

void DeviceSearcherImpl::RouteConnectionCheck(const wchar_t* udn) { HandleConnectionCheck(udn); }

// The maintenance thread exists only with its stop event, but either may be missing
// when the start ran out of memory; whichever exists is undone.
void DeviceSearcherImpl::ShutDownWorker(HRESULT comResult) {
  StopAndJoin(maintenanceThread, maintenanceStopEvent);
  if (finder != nullptr) finder->EndSearch();
  ReleaseDeviceFinder();
  if (SUCCEEDED(comResult)) CoUninitialize();
}
