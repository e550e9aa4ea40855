// Capability storage: writes a device's protocolInfo entries, as CollectProtocolInfo
// gave them, into server_capability_tbl under its server_id, or replaces the rows
// stored there. The handlers store a device's rows through CommitCapabilities, as one
// transaction, so that another writer of the shared database (a second searcher,
// another program) can neither double them nor find them half written.
//
// Each row: server_id, direction (0 for a Sink entry, 1 for a Source entry; the Sink
// entries are written first), capability_order (the entry's position among the
// stored entries of its direction, from 0), protocolInfo (the entry, stored as it is)
// and last_update (the database's local time). Every statement runs through
// ExecSQLEx with the engine's dbRetryCount, dbRetryInterval and stopEvent.
//
// Runs on the worker thread, on the handler's open database; takes no lock.
#ifndef TEVDS_TRACKING_CAPABILITYSTORE_H_
#define TEVDS_TRACKING_CAPABILITYSTORE_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"

// Inserts one row per entry, the Sink entries first. A failed insert loses that entry
// alone, and the next entry of its direction takes the same order number. `serverId`
// is the text read from server_tbl, pasted as it is. Returns 0; or 1 when the engine's
// stopEvent was signalled before an entry, whose insert and those after it are not run
// (a list of any length ends within one statement of a stop).
long StoreCapabilities(tevdb& database, const std::wstring& serverId,
                       DeviceSearcherImplBase& engine, const std::vector<std::wstring>& source,
                       const std::vector<std::wstring>& sink);

// Deletes every row of `serverId`, then stores the entries as StoreCapabilities does
// and returns its result. Returns 1 when the DELETE failed: nothing is inserted and
// the stored rows stay as they were.
long ReplaceCapabilities(DeviceSearcherImplBase& engine, tevdb& database,
                         const std::wstring& serverId, const std::vector<std::wstring>& source,
                         const std::vector<std::wstring>& sink);

// Replaces the rows of `serverId` as one transaction: BEGIN IMMEDIATE, then
// ReplaceCapabilities (the DELETE, then the inserts of StoreCapabilities), then
// `alongside` when it is not empty (a statement that records the same outcome), then
// COMMIT. True when all of it was committed. False when BEGIN IMMEDIATE, the DELETE,
// `alongside` or the COMMIT failed, after the retries of ExecSQLEx, or a stop came
// between two inserts: the transaction is then rolled back and the rows stored before
// stay as they were. An insert that fails on its own loses its entry alone, as in
// StoreCapabilities. When it returns false and `refusal` is not null, *refusal is the
// SQLite result of the statement that failed, or ChangeAttempts::Stopped for a stop.
bool CommitCapabilities(DeviceSearcherImplBase& engine, tevdb& database,
                        const std::wstring& serverId, const std::vector<std::wstring>& source,
                        const std::vector<std::wstring>& sink, const std::wstring& alongside,
                        int32_t* refusal = nullptr);

#endif  // TEVDS_TRACKING_CAPABILITYSTORE_H_
