// The two tables of the shared database as this library uses them: their names, the
// columns it reads or writes, and the codes it stores. Statements name tables and
// columns through these constants only; the fixed statements are in
// db/ServerStatements.h.
//
// server_tbl holds one row per recorded media server or media renderer, and
// server_capability_tbl the protocolInfo entries of each. The schema is the database
// owner's: this library never creates, alters or drops a table. It relies on this:
//   1. server_tbl.uuid is unique, so that an INSERT of a stored UDN fails with result
//      code 19 (constraint violation);
//   2. server_tbl.server_id is assigned by the database on INSERT and is unique; it is
//      read back and compared as text;
//   3. server_id, mac_address, enable_collection, collection_status and
//      next_check_time of server_tbl may be left out of an INSERT;
//   4. status, enable_collection, connection_status and collection_status compare
//      equal to integer literals when they hold the digits written ('1' = 1);
//   5. last_update keeps the text of datetime() (YYYY-MM-DD HH:MM:SS), so that
//      comparing it as text orders by time.
#ifndef TEVDS_DB_SERVERTABLES_H_
#define TEVDS_DB_SERVERTABLES_H_

#include <stdint.h>

inline constexpr wchar_t ServerTable[] = L"server_tbl";
inline constexpr wchar_t ServerCapabilityTable[] = L"server_capability_tbl";

// Columns of server_tbl.
inline constexpr wchar_t ColumnServerId[] = L"server_id";  // also server_capability_tbl
inline constexpr wchar_t ColumnUuid[] = L"uuid";
inline constexpr wchar_t ColumnFriendlyName[] = L"friendly_name";
inline constexpr wchar_t ColumnDescriptionUri[] = L"description_uri";
inline constexpr wchar_t ColumnDeviceType[] = L"device_type";
inline constexpr wchar_t ColumnIpAddress[] = L"ip_address";
inline constexpr wchar_t ColumnMacAddress[] = L"mac_address";
inline constexpr wchar_t ColumnRootUuid[] = L"root_uuid";
inline constexpr wchar_t ColumnEnableCollection[] = L"enable_collection";
inline constexpr wchar_t ColumnConnectionStatus[] = L"connection_status";
inline constexpr wchar_t ColumnNextCheckTime[] = L"next_check_time";
inline constexpr wchar_t ColumnCollectionStatus[] = L"collection_status";  // never written
inline constexpr wchar_t ColumnStatus[] = L"status";
inline constexpr wchar_t ColumnLastUpdate[] = L"last_update";  // also server_capability_tbl

// Columns of server_capability_tbl (besides server_id and last_update).
inline constexpr wchar_t ColumnDirection[] = L"direction";
inline constexpr wchar_t ColumnCapabilityOrder[] = L"capability_order";
inline constexpr wchar_t ColumnProtocolInfo[] = L"protocolInfo";

// The database's current local time, as last_update is stamped.
inline constexpr wchar_t SqlCurrentLocalTime[] = L"datetime('now', 'localtime')";

// server_tbl.status.
enum ServerStatus : int32_t {
  StatusAbsent = 0,   // not seen since the search started, or its root device left
  StatusPresent = 1,  // seen in this search
  StatusExpired = 2,  // absent for longer than the retention time
};

// The server_tbl row that the reset at each search start leaves alone.
inline constexpr int32_t PermanentServerId = 1;

// server_tbl.device_type.
enum ServerDeviceType : int32_t {
  DeviceTypeMediaServer = 0,
  DeviceTypeMediaRenderer = 1,
};

// server_tbl.enable_collection, written on the INSERT of a media server only.
enum EnableCollection : int32_t {
  EnableCollectionOff = 0,
  EnableCollectionOn = 1,        // such rows never expire
  EnableCollectionExcluded = 2,  // excluded by the arrival rules
};

// The collection_status value, maintained by other programs, that lets a successful
// collection clear next_check_time.
inline constexpr int32_t CollectionStatusAwaitingCheck = 3;

// server_capability_tbl.direction.
enum CapabilityDirection : int32_t {
  DirectionSink = 0,    // an entry of the device's Sink list; stored first
  DirectionSource = 1,  // an entry of its Source list
};

// server_tbl.connection_status: the collection code of the last protocolInfo fetch,
// 0 on success (see tracking/CapabilityCollection.h). 98 is never produced.
enum CollectionCode : int32_t {
  CollectionSucceeded = 0,
  CollectionUnreachable = 1,           // the invocation failed with CP_E_UNREACHABLE
  CollectionBadResponse = 2,           // with CP_E_BAD_RESPONSE
  CollectionHttp403 = 3,               // with CP_E_HTTP_STATUS and the status 403
  CollectionHttp404 = 4,               // 404
  CollectionHttp500 = 5,               // 500
  CollectionHttp501 = 6,               // 501
  CollectionHttp503 = 7,               // 503
  CollectionFault701 = 8,              // with CP_E_UPNP_FAULT and the errorCode 701
  CollectionFault710 = 9,              // 710
  CollectionNoServiceList = 90,        // the device's service list was not obtained
  CollectionNoServiceCount = 91,       // the number of its services was not obtained
  CollectionNoConnectionManager = 92,  // it has no ConnectionManager service
  CollectionHttpOther = 93,            // CP_E_HTTP_STATUS with any other status
  CollectionFaultOther = 94,           // CP_E_UPNP_FAULT with any other errorCode
  CollectionCallFailed = 95,           // any other failure of the invocation
  CollectionNoSource = 96,             // no "Source" text in the answer
  CollectionNoSink = 97,               // no "Sink" text in the answer
  CollectionNoErrorDetail = 99,        // no error object, or its source text unreadable;
                                       // also written when a code cannot become text
};

#endif  // TEVDS_DB_SERVERTABLES_H_
