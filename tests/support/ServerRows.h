// ServerRows: reads server_tbl and server_capability_tbl of a TestDatabase for
// assertions, and stores rows for a test to start from. Texts cross as UTF-8; a uuid
// may hold apostrophes (they are escaped here). Every function throws
// std::runtime_error when its statement fails.
#ifndef TEVDS_TESTS_SUPPORT_SERVERROWS_H_
#define TEVDS_TESTS_SUPPORT_SERVERROWS_H_

#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"
#include "tests/support/Utf8.h"

// `text` as an SQL literal: between apostrophes, each apostrophe doubled.
std::string SqlText(const std::string& text);

// Whether server_tbl has a row whose uuid is `uuid`.
bool HasServerRow(const TestDatabase& database, const std::string& uuid);

// The cell `column` of the server_tbl row whose uuid is `uuid`; throws when there is
// no such row.
TestDatabase::Cell ServerCell(const TestDatabase& database, const std::string& uuid,
                              const std::string& column);

// The capability rows of the server whose uuid is `uuid`, in the order they were
// inserted, each as direction|capability_order|protocolInfo.
std::vector<std::string> CapabilityRows(const TestDatabase& database, const std::string& uuid);

// The OnDeviceRemoved calls that a departure of the root device `rootUuid` makes, as
// HostCallRecorder writes them ("removed <uuid>"): one per row recorded under it, in
// the order the database returns the rows.
std::vector<std::wstring> RemovedCallsUnderRoot(const TestDatabase& database,
                                                const std::string& rootUuid);

// The database's current local time, as last_update is stamped.
std::string DatabaseNow(const TestDatabase& database);

// Stores the server_tbl row of a root device (its root_uuid is its own uuid) with
// `serverId` and `status`. `enableCollection` and `lastUpdate` are SQL expressions:
// "0", "NULL", "'2000-01-01 00:00:00'", "datetime('now', 'localtime')".
void StoreRootRow(const TestDatabase& database, int serverId, const std::string& uuid,
                  const std::string& enableCollection, int status, const std::string& lastUpdate);

#endif  // TEVDS_TESTS_SUPPORT_SERVERROWS_H_
