/*
 * Expires rows that have been absent too long, in a chain where each step needs the one before:
 * the cutoff time selects the candidates, their ids form the UPDATE, and their uuids are announced
 * once it has succeeded and the database is closed. A failed or empty step ends the pass before
 * the host hears anything.
 */
#include "tracking/Maintenance.h"

#include "db/ServerStatements.h"
#include "db/SqlBuilder.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "engine/Settings.h"
#include "tracking/HandlerSteps.h"

void DeviceSearcherImpl::HandleMaintenance() {
  std::vector<std::wstring> udns;
  // Every stop is an exit from the try block: no further statement runs and nothing
  // is reported.
  try {
    tevdb database;
    if (!OpenHandlerDatabase(database, *this)) throw false;
    std::wstring cutoff;
    if (!ComputeCutoff(database, *this, cutoff)) throw false;
    std::vector<std::wstring> serverIds;
    if (!FindExpiryCandidates(database, *this, cutoff, serverIds, udns)) throw false;
    std::wstring quotedIds;
    if (!MakeQuotedList(serverIds, quotedIds)) throw false;
    if (!ExecuteChange(database, *this, MakeExpireStatement(quotedIds))) throw false;
    database.Close();
  } catch (bool) {
    return;
  }
  AnnounceEachToHost(*this, &_IDeviceSearcherEvent::OnDeviceExpired, udns);
}

bool ComputeCutoff(tevdb& database, const DeviceSearcherImplBase& engine, std::wstring& cutoff) {
  std::wstring seconds;
  GetRetentionSecondsText(seconds);
  TevdbResult result;
  // The checks run left to right, so Rows[0] is touched only when a row exists.
  if (!ExecuteQuery(database, engine, MakeCutoffQuery(seconds), result) || result.Rows.empty() ||
      result.Rows[0].empty()) {
    return false;
  }
  cutoff = result.Rows[0][0];
  return true;
}

bool FindExpiryCandidates(tevdb& database, const DeviceSearcherImplBase& engine,
                          const std::wstring& cutoff, std::vector<std::wstring>& serverIds,
                          std::vector<std::wstring>& udns) {
  TevdbResult result;
  if (!ExecuteQuery(database, engine, MakeExpiryCandidatesQuery(cutoff), result)) return false;
  bool found = false;
  for (const std::vector<std::wstring>& row : result.Rows) {
    // A row lacking either column is skipped whole; adding just its id would shift the two lists
    // against each other.
    if (row.size() < 2) continue;
    serverIds.push_back(row[0]);
    udns.push_back(row[1]);
    found = true;
  }
  return found;
}
