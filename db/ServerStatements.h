// The fixed statements that the library runs on server_tbl and server_capability_tbl
// (db/ServerTables.h), each built in one place. Rows of column values are written by
// the row builder instead (db/SqlBuilder.h).
//
// Every text argument is pasted between apostrophes exactly as given: a text that
// comes from a device or from the host must have been passed through EscapeQuotes
// once. Codes appear in the statements as decimal digits.
#ifndef TEVDS_DB_SERVERSTATEMENTS_H_
#define TEVDS_DB_SERVERSTATEMENTS_H_

#include <string>

// UPDATE server_tbl SET status = 0 WHERE server_id != 1
// (the reset when a search starts).
std::wstring MakeStatusResetStatement();

// SELECT server_id FROM server_tbl WHERE uuid = '{udn}'
std::wstring MakeServerIdQuery(const std::wstring& udn);

// , next_check_time = CASE WHEN collection_status == 3 AND connection_status != 0
// THEN NULL ELSE next_check_time END WHERE uuid = '{udn}'
// (on one line): appended to a SET list without a WHERE clause when a stored device
// is recorded again after a successful collection.
std::wstring MakeNextCheckTimeClause(const std::wstring& udn);

// DELETE FROM server_capability_tbl WHERE server_id = '{serverId}'
std::wstring MakeCapabilityDeleteStatement(const std::wstring& serverId);

// SELECT uuid FROM server_tbl WHERE root_uuid = '{rootUdn}'
std::wstring MakeDevicesByRootQuery(const std::wstring& rootUdn);

// UPDATE server_tbl SET status = 0 WHERE root_uuid = '{rootUdn}'
std::wstring MakeRootAbsentStatement(const std::wstring& rootUdn);

// SELECT server_id, description_uri, status FROM server_tbl WHERE uuid = '{udn}'
std::wstring MakeConnectionCheckQuery(const std::wstring& udn);

// UPDATE server_tbl SET connection_status = 0, next_check_time = CASE WHEN
// collection_status IN (3 ) AND connection_status != 0 THEN NULL ELSE next_check_time
// END WHERE server_id = '{serverId}'
// (on one line): the outcome of a successful connection check; last_update stays.
std::wstring MakeConnectionSucceededStatement(const std::wstring& serverId);

// SELECT datetime('now', 'localtime', '-{seconds} seconds')
std::wstring MakeCutoffQuery(const std::wstring& seconds);

// SELECT server_id, uuid FROM server_tbl WHERE enable_collection != 1 AND status = 0
// AND last_update < '{cutoff}'
// (on one line).
std::wstring MakeExpiryCandidatesQuery(const std::wstring& cutoff);

// UPDATE server_tbl SET status = 2 WHERE server_id IN ({quotedList})
// where `quotedList` comes from MakeQuotedList ('4', '9').
std::wstring MakeExpireStatement(const std::wstring& quotedList);

#endif  // TEVDS_DB_SERVERSTATEMENTS_H_
