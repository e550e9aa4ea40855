// Device arrival: records a device tree that the finder reported, the root device and
// then every embedded device at any depth, depth first, children in index order.
//
// A device is recorded when it is a media server (device_type 0) or a media renderer
// (device_type 1) that passes the acceptance rules, answers its identity and network
// information, and whose server_tbl row could be inserted or, when its UDN is already
// stored (the INSERT failed with result 19 and a row with that uuid exists), updated.
// Its protocolInfo lists are collected first (connection_status holds the collection
// code) and, when that succeeded, stored in server_capability_tbl right after the row,
// replacing whatever rows that server_id had, in one transaction. The host then hears OnDeviceAdded
// (a new row) or OnDeviceUpdated (an existing row), with the UDN as the device reported it, under
// the engine's hostLock. A device that is not recorded is neither written nor announced; its
// embedded devices are still walked.
//
// A device's transaction is one change (tracking/ChangeAttempts.h): refused as busy beyond the
// retries of ExecSQLEx, it is run again until it is stored or the search stops. A device whose
// transaction is refused otherwise (a full disk, a read-only file, a constraint of the owner's
// schema) is named in the diagnostics' warnings, as is the root device when the database cannot
// be opened.
//
// Every text from a device has its apostrophes doubled once before it enters a row or
// a statement. Runs on the worker thread, on the handler's open database, in the
// multithreaded COM apartment. Every object, BSTR and VARIANT obtained is released on
// every way out. Out of memory raises std::bad_alloc, which ends the whole item.
#ifndef TEVDS_TRACKING_DEVICEARRIVAL_H_
#define TEVDS_TRACKING_DEVICEARRIVAL_H_

#include <string>

#include "db/DbRow.h"
#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"
#include "upnp/UPnPCPLib.h"

// Records `device` (not null) and then its embedded devices, all under `rootUdn`, the
// UDN of the root of the tree as the finder reported it (null counts as empty). Uses
// the engine's database settings, host and hostLock.
void RecordDevice(const wchar_t* rootUdn, tevdb& database, DeviceSearcherImplBase& engine,
                  ICpDevice* device);

// True when `device` is to be recorded: a type beginning with
// urn:schemas-upnp-org:device:MediaServer: sets `deviceType` to "0" and `isRenderer` to
// false; one beginning with urn:schemas-upnp-org:device:MediaRenderer: whose product
// name does not begin with "ZEMRA Media " sets "1" and true (an unreadable product name
// counts as empty). False, with the outputs unchanged, for any other type and when the
// type cannot be read. The prefixes are compared whole and case-sensitively.
bool ClassifyDevice(ICpDevice* device, std::wstring& deviceType, bool& isRenderer);

// Reads the device's UDN, friendly name and description URL, in this order, each only
// after the one before it was read. True when all three were read and none is empty:
// `row` then holds keys uuid, and values friendly_name, description_uri (all escaped)
// and status 1, and `udn` holds the UDN as the device reported it. False otherwise,
// with `row` and `udn` unchanged.
bool ReadDeviceIdentity(ICpDevice* device, _DB_ROW_WITH_LASTUPDATE& row, std::wstring& udn);

// Records each device embedded in `device` with RecordDevice, in index order. Ends
// silently when the list or its count cannot be had, and before the next child once
// the engine's stopEvent is signalled; a child that cannot be had is passed over.
void RecordEmbeddedDevices(DeviceSearcherImplBase& engine, const wchar_t* rootUdn, tevdb& database,
                           ICpDevice* device);

// Looks up the server_id of the row whose uuid is `udn` (already escaped), trying a
// busy database again with the engine's retry settings. 0 with the id in `serverId`
// when the query succeeded and found a row; 1, with `serverId` unchanged, otherwise.
long FindServerId(tevdb& database, const DeviceSearcherImplBase& engine, const std::wstring& udn,
                  std::wstring& serverId);

#endif  // TEVDS_TRACKING_DEVICEARRIVAL_H_
