#include "tracking/DeviceDeparture.h"

#include "db/ServerStatements.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"

namespace {

// The rows under the root device, and the one UPDATE that marks them absent. 0 when
// that UPDATE ran or no row is under the root (`devices` then empty); otherwise the
// result that refused the query or the UPDATE.
int32_t MarkRootAbsent(const std::wstring& rootUdn, tevdb& database,
                       const DeviceSearcherImplBase& engine, std::vector<std::wstring>& devices) {
  devices.clear();
  if (!FindDevicesByRoot(rootUdn, database, engine, devices)) return database.LastResult;
  if (!ExecuteChange(database, engine, MakeRootAbsentStatement(rootUdn))) return Refusal(database);
  return 0;
}

}  // namespace

void DeviceSearcherImpl::HandleDeviceDeparture(const wchar_t* udn) {
  const std::wstring reported = udn == nullptr ? std::wstring() : std::wstring(udn);
  const std::wstring rootUdn = EscapedText(reported);
  ChangeAttempts departure(*this, ChangeWarning::Departure, reported);
  std::vector<std::wstring> devices;
  {
    tevdb database;
    if (!OpenHandlerDatabase(database, *this, departure)) return;
    if (!departure.Store([&] { return MarkRootAbsent(rootUdn, database, *this, devices); })) {
      database.Close();
      // Each device whose row stays present is named; the root alone when its rows
      // could not even be read.
      if (devices.empty()) devices.push_back(reported);
      for (const std::wstring& device : devices) departure.WarnNotStored(device);
      return;
    }
    database.Close();
  }
  AnnounceEachToHost(*this, &_IDeviceSearcherEvent::OnDeviceRemoved, devices);
}

bool FindDevicesByRoot(const std::wstring& udn, tevdb& database,
                       const DeviceSearcherImplBase& engine, std::vector<std::wstring>& devices) {
  TevdbResult result;
  if (!ExecuteQuery(database, engine, MakeDevicesByRootQuery(udn), result)) return false;
  // The caller's vector may already hold entries, so only growth counts as success: 2 before and 2
  // after returns false.
  size_t before = devices.size();
  for (const std::vector<std::wstring>& row : result.Rows) {
    if (!row.empty()) devices.push_back(row[0]);
  }
  return devices.size() > before;
}
