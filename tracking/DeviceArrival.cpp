#include "tracking/DeviceArrival.h"

#include <vector>

#include "db/ServerStatements.h"
#include "db/ServerTables.h"
#include "db/SqlBuilder.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "engine/Settings.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"
#include "tracking/CapabilityCollection.h"
#include "tracking/CapabilityStore.h"
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"
#include "tracking/HandlerTransaction.h"

namespace {

const wchar_t MediaServerPrefix[] = L"urn:schemas-upnp-org:device:MediaServer:";
const wchar_t MediaRendererPrefix[] = L"urn:schemas-upnp-org:device:MediaRenderer:";
// Renderers of our own product line are not recorded.
const wchar_t OwnRendererPrefix[] = L"ZEMRA Media ";
const wchar_t MediaSharingPrefix[] = L"Windows Media Media Sharing";
const wchar_t TunerPrefix[] = L"ZEMRA DTV Tuner";
const wchar_t ExcludedDetailCode[] = L"10";

// The SQLite result code of a constraint violation: here, a UDN already stored.
const int32_t ConstraintViolation = 19;

template <size_t N>
bool StartsWith(const std::wstring& text, const wchar_t (&prefix)[N]) {
  return text.compare(0, N - 1, prefix) == 0;
}

// A device's text as the library uses it: up to its first NUL, a null BSTR as empty.
bool ReadText(HRESULT result, const BStr& text, std::wstring& out) {
  if (FAILED(result)) return false;
  out = text.ToString();
  return true;
}

bool ReadNonEmptyText(HRESULT result, const BStr& text, std::wstring& out) {
  return ReadText(result, text, out) && !out.empty();
}

bool ReadProductName(ICpDevice* device, std::wstring& productName) {
  BStr text;
  return ReadText(device->GetProductName(text.Out()), text, productName);
}

// Devices with flag B set are not recorded, nor those whose flag cannot be read.
bool FlagBAllowsRecording(ICpDevice* device) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  return SUCCEEDED(device->GetFlagB(&flag)) && flag != VARIANT_TRUE;
}

// A failed call counts as a flag of zero.
bool FlagASet(ICpDevice* device) {
  VARIANT_BOOL flag = VARIANT_FALSE;
  return SUCCEEDED(device->GetFlagA(&flag)) && flag != VARIANT_FALSE;
}

// The whole code, embedded NULs included, must be "10".
bool HasExcludedDetailCode(ICpDevice* device) {
  ComPtr<ICpDeviceDetail> detail;
  if (FAILED(device->GetDeviceDetail(detail.Out())) || !detail) return false;
  BStr code;
  if (FAILED(detail->GetDetailCode(code.Out())) || code.IsNull()) return false;
  return std::wstring(code.Get(), SysStringLen(code.Get())) == ExcludedDetailCode;
}

// The rules that keep a new server out of capability collection, tested in order. A
// product name that cannot be read matches neither rule that looks at it.
bool IsExcludedFromCollection(ICpDevice* device) {
  if (HasExcludedDetailCode(device)) return true;
  bool flagA = FlagASet(device);
  std::wstring productName;
  bool named = ReadProductName(device, productName);
  if (!flagA && named && !StartsWith(productName, MediaSharingPrefix)) return true;
  return named && StartsWith(productName, TunerPrefix);
}

std::wstring EnableCollectionText(ICpDevice* device) {
  std::wstring text;
  GetEnableCollectionText(text);
  if (IsExcludedFromCollection(device)) text = std::to_wstring(EnableCollectionExcluded);
  return text;
}

// The IP address is required, the MAC address only stored when there is one.
bool ReadNetworkInfo(ICpDevice* device, _DB_ROW_WITH_LASTUPDATE& row) {
  ComPtr<ICpNetworkInfo> info;
  if (FAILED(device->GetNetworkInfo(info.Out())) || !info) return false;
  BStr address;
  if (FAILED(info->GetIpAddress(address.Out())) || address.IsNull()) return false;
  row.values[ColumnIpAddress] = EscapedText(address.ToString());
  BStr mac;
  std::wstring macText;
  if (ReadText(info->GetMacAddress(mac.Out()), mac, macText) && !macText.empty()) {
    row.values[ColumnMacAddress] = EscapedText(macText);
  }
  return true;
}

// The row of a device already stored takes the new values but keeps its own
// enable_collection. After a successful collection, next_check_time is cleared when
// the stored row was waiting for a check after a failed one; the CASE reads the row
// as it was before the statement.
bool UpdateStoredRow(tevdb& database, DeviceSearcherImplBase& engine, _DB_ROW_WITH_LASTUPDATE& row,
                     long code) {
  row.values.erase(ColumnEnableCollection);
  const std::wstring udn = row.keys[ColumnUuid];
  std::wstring statement;
  if (code == CollectionSucceeded) {
    row.keys.clear();
    if (!MakeServerUpdateStatement(row, statement)) return false;
    statement += MakeNextCheckTimeClause(udn);
  } else if (!MakeServerUpdateStatement(row, statement)) {
    return false;
  }
  return ExecuteChange(database, engine, statement);
}

// Capabilities are written only from a successful collection, and only for a row
// whose server_id can be read back; either way the device is announced. A new row's
// first rows are written as a stored row's are replaced, deleting first: a second
// writer that recorded the same device meanwhile has its rows replaced, not doubled.
// They belong to the caller's transaction: false when a stop came between two
// inserts, and the device's transaction is to be rolled back (no half list stored).
bool StoreDeviceCapabilities(tevdb& database, DeviceSearcherImplBase& engine,
                             const std::wstring& udn, long code,
                             const std::vector<std::wstring>& source,
                             const std::vector<std::wstring>& sink) {
  std::wstring serverId;
  if (code != CollectionSucceeded || FindServerId(database, engine, udn, serverId) != 0) {
    return true;
  }
  // A failed DELETE keeps the stored rows and writes no new ones, in the same
  // transaction as the server's row.
  return ReplaceCapabilities(engine, database, serverId, source, sink) == 0 ||
         !StopRequested(engine);
}

// Result 19 also stands for the owner's other constraints (NOT NULL, CHECK, another
// UNIQUE, a trigger's RAISE): only a stored row with this uuid makes it "already
// stored".
bool IsAlreadyStored(tevdb& database, const DeviceSearcherImplBase& engine,
                     const std::wstring& udn) {
  if (database.LastResult != ConstraintViolation) return false;
  std::wstring serverId;
  return FindServerId(database, engine, udn, serverId) == 0;
}

// The device's row and its capability rows are one transaction, begun once the
// device has answered (no lock is held over the network): one commit for the device,
// and another writer never finds the row without its rows. Every way out before the
// commit rolls it all back. The row is the step's own copy, as the update path changes
// it. 0 when committed, with `announcement` saying whether the row was new or
// updated; otherwise the result that refused it, or ChangeAttempts::Stopped.
int32_t StoreDeviceRows(tevdb& database, DeviceSearcherImplBase& engine,
                        _DB_ROW_WITH_LASTUPDATE row, const std::wstring& insert, long code,
                        const std::vector<std::wstring>& source,
                        const std::vector<std::wstring>& sink, HostCallback* announcement) {
  const std::wstring escapedUdn = row.keys[ColumnUuid];
  HandlerTransaction transaction(database, engine);
  if (!transaction.Begin()) return transaction.Refusal();
  *announcement = &_IDeviceSearcherEvent::OnDeviceAdded;
  if (!ExecuteChange(database, engine, insert)) {
    const int32_t refusal = Refusal(database);
    if (!IsAlreadyStored(database, engine, escapedUdn)) return refusal;
    if (!UpdateStoredRow(database, engine, row, code)) return Refusal(database);
    *announcement = &_IDeviceSearcherEvent::OnDeviceUpdated;
  }
  if (!StoreDeviceCapabilities(database, engine, escapedUdn, code, source, sink)) {
    return ChangeAttempts::Stopped;
  }
  if (!transaction.Commit()) return transaction.Refusal();
  return 0;
}

}  // namespace

void DeviceSearcherImpl::HandleDeviceArrival(const wchar_t* udn) {
  // Both ways out drop the item: nothing is written and nobody is told. A device the
  // finder does not know (any more) is no change; a database that cannot be opened is
  // said.
  try {
    ComPtr<ICpDevice> device;
    {
      BStr rootUdn(udn);
      if (finder == nullptr || FAILED(finder->LookupDevice(rootUdn.Get(), device.Out())) ||
          !device) {
        throw false;
      }
    }
    tevdb database;
    ChangeAttempts arrival(*this, ChangeWarning::Arrival, udn == nullptr ? L"" : udn);
    if (!OpenHandlerDatabase(database, *this, arrival)) throw false;
    RecordDevice(udn, database, *this, device.Get());
    database.Close();
  } catch (bool) {
  }
}

void RecordDevice(const wchar_t* rootUdn, tevdb& database, DeviceSearcherImplBase& engine,
                  ICpDevice* device) {
  // A skip ends this device's recording: nothing more is written for it and the host
  // hears nothing. The devices embedded in it are walked all the same.
  try {
    _DB_ROW_WITH_LASTUPDATE row;
    std::wstring deviceType;
    bool isRenderer = false;
    if (!ClassifyDevice(device, deviceType, isRenderer)) throw false;
    if (!FlagBAllowsRecording(device)) throw false;
    row.values[ColumnDeviceType] = deviceType;
    if (!ReadNetworkInfo(device, row)) throw false;
    row.values[ColumnRootUuid] = EscapedText(rootUdn);
    std::wstring udn;
    if (!ReadDeviceIdentity(device, row, udn)) throw false;
    if (!isRenderer) row.values[ColumnEnableCollection] = EnableCollectionText(device);

    std::vector<std::wstring> source;
    std::vector<std::wstring> sink;
    long code = CollectProtocolInfo(ComPtr<ICpDevice>(device), source, sink);
    row.values[ColumnConnectionStatus] = std::to_wstring(code);

    std::wstring insert;
    if (!MakeInsertStatement(row, ServerTable, insert)) throw false;
    ChangeAttempts arrival(engine, ChangeWarning::Arrival, udn);
    HostCallback announcement = nullptr;
    if (!arrival.Store([&] {
          return StoreDeviceRows(database, engine, row, insert, code, source, sink, &announcement);
        })) {
      arrival.WarnNotStored();
      throw false;
    }
    // The host hears only of what is stored.
    AnnounceToHost(engine, announcement, udn);
  } catch (bool) {
  }
  RecordEmbeddedDevices(engine, rootUdn, database, device);
}

bool ClassifyDevice(ICpDevice* device, std::wstring& deviceType, bool& isRenderer) {
  BStr typeText;
  std::wstring type;
  if (!ReadText(device->GetDeviceType(typeText.Out()), typeText, type)) return false;
  if (StartsWith(type, MediaServerPrefix)) {
    deviceType = std::to_wstring(DeviceTypeMediaServer);
    isRenderer = false;
    return true;
  }
  if (!StartsWith(type, MediaRendererPrefix)) return false;
  std::wstring productName;
  ReadProductName(device, productName);
  if (StartsWith(productName, OwnRendererPrefix)) return false;
  deviceType = std::to_wstring(DeviceTypeMediaRenderer);
  isRenderer = true;
  return true;
}

bool ReadDeviceIdentity(ICpDevice* device, _DB_ROW_WITH_LASTUPDATE& row, std::wstring& udn) {
  BStr udnText;
  std::wstring reportedUdn;
  if (!ReadNonEmptyText(device->GetUdn(udnText.Out()), udnText, reportedUdn)) return false;
  BStr nameText;
  std::wstring friendlyName;
  if (!ReadNonEmptyText(device->GetFriendlyName(nameText.Out()), nameText, friendlyName)) {
    return false;
  }
  BStr urlText;
  std::wstring descriptionUrl;
  if (!ReadNonEmptyText(device->GetDescriptionUrl(urlText.Out()), urlText, descriptionUrl)) {
    return false;
  }
  row.keys[ColumnUuid] = EscapedText(reportedUdn);
  row.values[ColumnFriendlyName] = EscapedText(friendlyName);
  row.values[ColumnDescriptionUri] = EscapedText(descriptionUrl);
  row.values[ColumnStatus] = std::to_wstring(StatusPresent);
  udn = reportedUdn;
  return true;
}

void RecordEmbeddedDevices(DeviceSearcherImplBase& engine, const wchar_t* rootUdn, tevdb& database,
                           ICpDevice* device) {
  ComPtr<ICpDeviceList> children;
  if (FAILED(device->GetEmbeddedDevices(children.Out())) || !children) return;
  LONG count = 0;
  if (FAILED(children->GetCount(&count))) return;
  for (LONG index = 0; index < count; ++index) {
    // A stop ends the walk: the devices recorded so far stay, the rest wait for the
    // next search.
    if (StopRequested(engine)) return;
    Variant position = Variant::FromLong(index);
    ComPtr<ICpDevice> child;
    if (FAILED(children->GetAt(position.Get(), child.Out())) || !child) continue;
    RecordDevice(rootUdn, database, engine, child.Get());
  }
}

long FindServerId(tevdb& database, const DeviceSearcherImplBase& engine, const std::wstring& udn,
                  std::wstring& serverId) {
  TevdbResult result;
  if (!ExecuteQuery(database, engine, MakeServerIdQuery(udn), result) || result.Rows.empty() ||
      result.Rows[0].empty()) {
    return 1;
  }
  serverId = result.Rows[0][0];
  return 0;
}
