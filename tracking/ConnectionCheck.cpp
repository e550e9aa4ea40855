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
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"
#include "upnp/IdentityHeaders.h"

namespace {

// The stored facts a check starts from.
struct StoredDevice {
  std::wstring serverId;
  std::wstring descriptionUrl;
  long status;
};

// 0 when the query ran, with `found` telling whether the device is stored; otherwise
// the result that refused the query.
int32_t ReadStoredDevice(tevdb& database, const DeviceSearcherImplBase& engine,
                         const std::wstring& query, StoredDevice& stored, bool& found) {
  TevdbResult result;
  found = false;
  if (!ExecuteQuery(database, engine, query, result)) return Refusal(database);
  if (result.Rows.empty() || result.Rows[0].size() < 3) return 0;
  const std::vector<std::wstring>& row = result.Rows[0];
  stored.serverId = row[0];
  stored.descriptionUrl = row[1];
  stored.status = _wtol(row[2].c_str());
  found = true;
  return 0;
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

// The new capability rows and connection_status 0 are one outcome: either both are
// stored, or neither is and the rows stored before stay whole. 0 when stored;
// otherwise the result that refused it, or ChangeAttempts::Stopped.
int32_t WriteConnectionSuccess(const std::wstring& serverId, DeviceSearcherImplBase& engine,
                               tevdb& database, const std::vector<std::wstring>& source,
                               const std::vector<std::wstring>& sink) {
  int32_t refusal = 0;
  if (CommitCapabilities(engine, database, serverId, source, sink,
                         MakeConnectionSucceededStatement(serverId), &refusal)) {
    return 0;
  }
  return refusal;
}

}  // namespace

long DeviceSearcherImpl::HandleConnectionCheck(const wchar_t* udn) {
  const std::wstring hostUdn = udn == nullptr ? std::wstring() : std::wstring(udn);
  const std::wstring query = MakeConnectionCheckQuery(EscapedText(hostUdn));
  ChangeAttempts check(*this, ChangeWarning::ConnectionCheck, hostUdn);
  tevdb database;
  if (!OpenHandlerDatabase(database, *this, check)) return 1;
  // Every failure before an outcome is an exit from the try block, which has released
  // what it obtained: nothing is written and the host is not called. A check that
  // could not read its row or store its outcome is said.
  try {
    StoredDevice stored;
    bool found = false;
    if (!check.Store([&] { return ReadStoredDevice(database, *this, query, stored, found); })) {
      check.WarnNotStored();
      throw 1L;
    }
    if (!found || stored.status != StatusPresent) throw 1L;
    ComPtr<ICpFinder> checkFinder = CreateCheckFinder();
    if (!checkFinder) throw 1L;
    ComPtr<ICpDevice> device = FetchStoredDevice(checkFinder.Get(), stored.descriptionUrl);
    if (!device) throw 1L;

    // A stop during the fetch or the collection ends the check without an outcome:
    // what the device took so long to answer is not written.
    if (StopRequested(*this)) throw 1L;
    std::vector<std::wstring> source;
    std::vector<std::wstring> sink;
    long code = CollectProtocolInfo(device, source, sink);
    if (StopRequested(*this)) throw 1L;
    // The host hears of an outcome only once it is stored: it reads the outcome from
    // the database.
    const bool written = check.Store([&] {
      return code == CollectionSucceeded
                 ? WriteConnectionSuccess(stored.serverId, *this, database, source, sink)
                 : (WriteConnectionFailure(stored.serverId, *this, database, code) == 0
                        ? 0
                        : Refusal(database));
    });
    if (!written) {
      check.WarnNotStored();
      throw 1L;
    }
    AnnounceToHost(*this, &_IDeviceSearcherEvent::OnConnectionChecked, hostUdn);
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
