// The maintenance thread of DeviceSearcherImpl: it posts a maintenance item when the
// search starts and then once per maintenance interval, until the worker stops it.
#include <algorithm>
#include <new>

#include "engine/DeviceSearcherImpl.h"
#include "engine/Settings.h"

namespace {

// An interval of 0 (or a few milliseconds) would make the thread post without pause
// and flood the worker; waits are never shorter than this.
const DWORD MinimumMaintenanceInterval = 10;

// Read before every wait, so that a changed setting applies from the next wait on.
// The stored bits are an unsigned wait time: all bits set waits without limit.
DWORD ReadMaintenanceInterval() {
  int32_t stored = 0;
  DWORD interval = DefaultMaintenanceInterval;
  if (ReadSetting(&stored, SettingMaintenanceInterval, nullptr)) {
    interval = static_cast<DWORD>(stored);
  }
  return std::max(interval, MinimumMaintenanceInterval);
}

}  // namespace

void DeviceSearcherImpl::StartMaintenanceThread() {
  if (maintenanceStopEvent == nullptr) {
    maintenanceStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  // Without its stop event the thread could never be told to stop; the next search
  // tries again.
  if (maintenanceThread != nullptr || maintenanceStopEvent == nullptr) return;
  // Created suspended so that maintenanceThread is stored before the thread can run.
  maintenanceThread = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &DeviceSearcherImpl::MaintenanceThreadProc, this, CREATE_SUSPENDED,
                     &maintenanceThreadId));
  if (maintenanceThread != nullptr) ResumeThread(maintenanceThread);
}

// Exits: 0 when the worker signals the stop, -1 when the wait fails. Running out of
// memory while posting ends the thread the same way rather than the process.
void DeviceSearcherImpl::MaintenanceThreadMain() {
  Diagnostics::ThreadScope reportsOfThisEngine(&diagnostics);
  try {
    for (;;) {
      PostMaintenance();
      DWORD wait = WaitForSingleObject(maintenanceStopEvent, ReadMaintenanceInterval());
      if (wait == WAIT_OBJECT_0) throw 0;
      if (wait != WAIT_TIMEOUT) throw -1;
    }
  } catch (int) {
  } catch (const std::bad_alloc&) {
  }
}

void DeviceSearcherImpl::PostMaintenance() { Post(NotifyMaintenance, L""); }

unsigned WINAPI DeviceSearcherImpl::MaintenanceThreadProc(void* engine) {
  static_cast<DeviceSearcherImpl*>(engine)->MaintenanceThreadMain();
  return 0;
}
