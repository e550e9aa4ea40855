#include "tracking/Maintenance.h"

#include "db/ServerStatements.h"
#include "db/SqlBuilder.h"
#include "db/TevdbResult.h"
#include "engine/DeviceSearcherImpl.h"
#include "engine/Settings.h"
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"

namespace {

// The pass's three statements. 0 when the rows due to expire were expired, or when
// none was due (`udns` then empty); otherwise the result that refused a statement.
int32_t ExpireAbsentRows(tevdb& database, const DeviceSearcherImplBase& engine,
                         std::vector<std::wstring>& udns) {
  udns.clear();
  std::wstring cutoff;
  if (!ComputeCutoff(database, engine, cutoff)) return Refusal(database);
  std::vector<std::wstring> serverIds;
  if (!FindExpiryCandidates(database, engine, cutoff, serverIds, udns)) return database.LastResult;
  std::wstring quotedIds;
  if (!MakeQuotedList(serverIds, quotedIds)) return 0;
  if (!ExecuteChange(database, engine, MakeExpireStatement(quotedIds))) return Refusal(database);
  return 0;
}

}  // namespace

void DeviceSearcherImpl::HandleMaintenance() {
  ChangeAttempts pass(*this, ChangeWarning::Expiry, L"", L"the maintenance pass");
  std::vector<std::wstring> udns;
  {
    tevdb database;
    if (!OpenHandlerDatabase(database, *this, pass)) return;
    if (!pass.Store([&] { return ExpireAbsentRows(database, *this, udns); })) {
      database.Close();
      // The devices that stay absent are named, each as its expiry; the pass alone
      // when they could not even be read.
      if (udns.empty()) {
        pass.WarnNotStored();
        return;
      }
      for (const std::wstring& udn : udns) pass.WarnNotStored(udn);
      return;
    }
    database.Close();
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
