#include "tracking/ConnectionCheck.h"

#include <string>
#include <vector>

#include "db/DbRow.h"
#include "db/ServerStatements.h"
#include "db/ServerTables.h"
#include "db/SqlBuilder.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "tracking/CapabilityCollection.h"
#include "tracking/CapabilityStore.h"
#include "tracking/HandlerSteps.h"
#include "upnp/IdentityHeaders.h"

namespace {

// The stored facts a check starts from.
struct StoredDevice {
  std::wstring serverId;
  std::wstring descriptionUrl;
  long status;
};

bool ReadStoredDevice(tevdb& database, const std::wstring& query, StoredDevice& stored) {
  TevdbResult result;
  if (!database.ExecSQL(query.c_str(), &result) || result.Rows.empty()) return false;
  const std::vector<std::wstring>& row = result.Rows[0];
  if (row.size() < 3) return false;
  stored.serverId = row[0];
  stored.descriptionUrl = row[1];
  stored.status = _wtol(row[2].c_str());
  return true;
}

// The check's own finder, configured with the identity headers only. Empty when it
// cannot be created.
ComPtr<ICpFinder> CreateCheckFinder() {
  ComPtr<ICpFinder> finder;
  if (FAILED(
          CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder, finder.OutVoid())) ||
      !finder) {
    return {};
  }
  finder->AddRef();
  SetIdentityHeaders(finder.Get());
  return finder;
}

// A finder that reports success without a device is taken as not reaching it.
ComPtr<ICpDevice> FetchStoredDevice(ICpFinder* finder, const std::wstring& descriptionUrl) {
  BStr url(descriptionUrl);
  ComPtr<ICpDevice> device;
  if (FAILED(finder->FetchDevice(url.Get(), device.Out()))) return {};
  return device;
}

void WriteConnectionSuccess(const std::wstring& serverId, DeviceSearcherImplBase& engine,
                            tevdb& database, const std::vector<std::wstring>& source,
                            const std::vector<std::wstring>& sink) {
  ReplaceCapabilities(engine, database, serverId, source, sink);
  ExecuteChange(database, engine, MakeConnectionSucceededStatement(serverId));
}

}  // namespace

long DeviceSearcherImpl::HandleConnectionCheck(const wchar_t* udn) {
  const std::wstring hostUdn = udn == nullptr ? std::wstring() : std::wstring(udn);
  const std::wstring query = MakeConnectionCheckQuery(EscapedText(hostUdn));
  tevdb database;
  if (!OpenHandlerDatabase(database, *this)) return 1;
  // Every failure before an outcome is an exit from the try block, which has released
  // what it obtained: nothing is written and the host is not called.
  try {
    StoredDevice stored;
    if (!ReadStoredDevice(database, query, stored)) throw 1L;
    if (stored.status != StatusPresent) throw 1L;
    ComPtr<ICpFinder> checkFinder = CreateCheckFinder();
    if (!checkFinder) throw 1L;
    ComPtr<ICpDevice> device = FetchStoredDevice(checkFinder.Get(), stored.descriptionUrl);
    if (!device) throw 1L;

    std::vector<std::wstring> source;
    std::vector<std::wstring> sink;
    long code = CollectProtocolInfo(device, source, sink);
    if (code == CollectionSucceeded) {
      WriteConnectionSuccess(stored.serverId, *this, database, source, sink);
    } else {
      WriteConnectionFailure(stored.serverId, *this, database, code);
    }
    // host changes only while no worker runs, so hostLock is not needed here.
    if (host != nullptr) host->OnConnectionChecked(hostUdn.c_str());
    device.Reset();
    checkFinder.Reset();
  } catch (long result) {
    database.Close();
    return result;
  }
  database.Close();
  return 0;
}

long WriteConnectionFailure(const std::wstring& serverId, DeviceSearcherImplBase& engine,
                            tevdb& database, long code) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.keys[ColumnServerId] = serverId;
  row.values[ColumnConnectionStatus] = std::to_wstring(code);
  std::wstring statement;
  if (!MakeServerUpdateStatement(row, statement)) return 1;
  return ExecuteChange(database, engine, statement) ? 0 : 1;
}
