/*
 * Builds SQL texts for the server tables by joining name constants, codes as digits and quoted
 * arguments; nothing here runs a statement or keeps state. Two builders share one CASE expression
 * for next_check_time, and one of them yields only the tail of an UPDATE, to be joined to a SET
 * list made elsewhere.
 */
#include "db/ServerStatements.h"

#include "db/ServerTables.h"

namespace {

std::wstring Digits(int code) { return std::to_wstring(code); }

// '{text}'
std::wstring Quoted(const std::wstring& text) { return L"'" + text + L"'"; }

// next_check_time is cleared only when the stored row waits for a check
// (collection_status 3) and its previous collection had failed; every right-hand
// side of an UPDATE reads the row as it was before the statement.
std::wstring NextCheckTimeCase(const std::wstring& awaitingCheckTest) {
  // The test follows the column name directly, so it brings its own leading space and operator.
  // ELSE writes the column back to itself; without it, CASE would give NULL for the other rows.
  return std::wstring(ColumnNextCheckTime) + L" = CASE WHEN " + ColumnCollectionStatus +
         awaitingCheckTest + L" AND " + ColumnConnectionStatus + L" != " +
         Digits(CollectionSucceeded) + L" THEN NULL ELSE " + ColumnNextCheckTime + L" END";
}

}  // namespace

// Only server_id is tested, so rows at status 2 go back to 0 as well.
std::wstring MakeStatusResetStatement() {
  return std::wstring(L"UPDATE ") + ServerTable + L" SET " + ColumnStatus + L" = " +
         Digits(StatusAbsent) + L" WHERE " + ColumnServerId + L" != " + Digits(PermanentServerId);
}

std::wstring MakeServerIdQuery(const std::wstring& udn) {
  return std::wstring(L"SELECT ") + ColumnServerId + L" FROM " + ServerTable + L" WHERE " +
         ColumnUuid + L" = " + Quoted(udn);
}

// Needs a non-empty SET list before it, which MakeServerUpdateStatement gives for a row with
// values but no keys.
std::wstring MakeNextCheckTimeClause(const std::wstring& udn) {
  return L", " + NextCheckTimeCase(L" == " + Digits(CollectionStatusAwaitingCheck)) + L" WHERE " +
         ColumnUuid + L" = " + Quoted(udn);
}

std::wstring MakeCapabilityDeleteStatement(const std::wstring& serverId) {
  return std::wstring(L"DELETE FROM ") + ServerCapabilityTable + L" WHERE " + ColumnServerId +
         L" = " + Quoted(serverId);
}

std::wstring MakeDevicesByRootQuery(const std::wstring& rootUdn) {
  return std::wstring(L"SELECT ") + ColumnUuid + L" FROM " + ServerTable + L" WHERE " +
         ColumnRootUuid + L" = " + Quoted(rootUdn);
}

std::wstring MakeRootAbsentStatement(const std::wstring& rootUdn) {
  return std::wstring(L"UPDATE ") + ServerTable + L" SET " + ColumnStatus + L" = " +
         Digits(StatusAbsent) + L" WHERE " + ColumnRootUuid + L" = " + Quoted(rootUdn);
}

std::wstring MakeConnectionCheckQuery(const std::wstring& udn) {
  return std::wstring(L"SELECT ") + ColumnServerId + L", " + ColumnDescriptionUri + L", " +
         ColumnStatus + L" FROM " + ServerTable + L" WHERE " + ColumnUuid + L" = " + Quoted(udn);
}

// A stored connection_status of 2 still counts as failed in the CASE, although the same UPDATE
// sets it to 0.
std::wstring MakeConnectionSucceededStatement(const std::wstring& serverId) {
  return std::wstring(L"UPDATE ") + ServerTable + L" SET " + ColumnConnectionStatus + L" = " +
         Digits(CollectionSucceeded) + L", " +
         NextCheckTimeCase(L" IN (" + Digits(CollectionStatusAwaitingCheck) + L" )") + L" WHERE " +
         ColumnServerId + L" = " + Quoted(serverId);
}

// The minus sign is part of the text, so the argument is unsigned digits: 3600 gives '-3600
// seconds', an hour ago.
std::wstring MakeCutoffQuery(const std::wstring& seconds) {
  return L"SELECT datetime('now', 'localtime', '-" + seconds + L" seconds')";
}

// A row stamped exactly at the cutoff is not selected, nor is one whose enable_collection is NULL,
// since a comparison with NULL is not true.
std::wstring MakeExpiryCandidatesQuery(const std::wstring& cutoff) {
  return std::wstring(L"SELECT ") + ColumnServerId + L", " + ColumnUuid + L" FROM " + ServerTable +
         L" WHERE " + ColumnEnableCollection + L" != " + Digits(EnableCollectionOn) + L" AND " +
         ColumnStatus + L" = " + Digits(StatusAbsent) + L" AND " + ColumnLastUpdate + L" < " +
         Quoted(cutoff);
}

std::wstring MakeExpireStatement(const std::wstring& quotedList) {
  return std::wstring(L"UPDATE ") + ServerTable + L" SET " + ColumnStatus + L" = " +
         Digits(StatusExpired) + L" WHERE " + ColumnServerId + L" IN (" + quotedList + L")";
}
