/*
 * Handles the departure of a root device by reading which uuids share its root, marking their rows
 * absent and then telling the host. The uuids are collected before the UPDATE and kept outside the
 * try block, because the callbacks run only after the database is closed.
 */
#include "tracking/DeviceDeparture.h"

#include "db/ServerStatements.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "tracking/HandlerSteps.h"

void DeviceSearcherImpl::HandleDeviceDeparture(const wchar_t* udn) {
  const std::wstring rootUdn = EscapedText(udn);
  std::vector<std::wstring> devices;
  // Every stop is an exit from the try block: nothing more is written and the host
  // hears nothing.
  try {
    tevdb database;
    if (!OpenHandlerDatabase(database, *this)) throw false;
    if (!FindDevicesByRoot(rootUdn, database, *this, devices)) throw false;
    bool marked = ExecuteChange(database, *this, MakeRootAbsentStatement(rootUdn));
    database.Close();
    if (!marked) throw false;
  } catch (bool) {
    return;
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
