/*
 * Turns two lists of entries into table rows through three nested layers: CommitCapabilities opens
 * a transaction and calls ReplaceCapabilities, which clears the server's old rows and hands over
 * to StoreCapabilities for the inserts. The two inner layers report only 0 or 1, and the outermost
 * turns a 1 into a reason. They open no transaction themselves, so the all-or-nothing result holds
 * only when entered through CommitCapabilities.
 */
#include "tracking/CapabilityStore.h"

#include "db/DbRow.h"
#include "db/ServerStatements.h"
#include "db/ServerTables.h"
#include "db/SqlBuilder.h"
#include "tracking/ChangeAttempts.h"
#include "tracking/HandlerSteps.h"
#include "tracking/HandlerTransaction.h"

namespace {

// One direction's entries, through the caller's row, which already holds the key.
// False when a stop was requested before an entry: the rest are not inserted.
bool StoreDirection(tevdb& database, DeviceSearcherImplBase& engine, _DB_ROW_WITH_LASTUPDATE& row,
                    CapabilityDirection direction, const std::vector<std::wstring>& entries) {
  const std::wstring table = ServerCapabilityTable;
  row.values[ColumnDirection] = std::to_wstring(direction);
  long order = 0;
  for (const std::wstring& entry : entries) {
    if (StopRequested(engine)) return false;
    row.values[ColumnCapabilityOrder] = std::to_wstring(order);
    row.values[ColumnProtocolInfo] = EscapedText(entry);
    std::wstring statement;
    if (!MakeInsertStatement(row, table, statement)) return true;
    // The number advances only after a successful insert, so stored positions have no gaps: if the
    // second of three entries fails, the first keeps 0 and the third gets 1.
    if (ExecuteChange(database, engine, statement)) ++order;
  }
  return true;
}

}  // namespace

long StoreCapabilities(tevdb& database, const std::wstring& serverId,
                       DeviceSearcherImplBase& engine, const std::vector<std::wstring>& source,
                       const std::vector<std::wstring>& sink) {
  // One row serves both directions: the key is set once, and each pass overwrites direction, order
  // and text before building its statement.
  _DB_ROW_WITH_LASTUPDATE row;
  row.keys[ColumnServerId] = serverId;
  if (!StoreDirection(database, engine, row, DirectionSink, sink)) return 1;
  if (!StoreDirection(database, engine, row, DirectionSource, source)) return 1;
  return 0;
}

long ReplaceCapabilities(DeviceSearcherImplBase& engine, tevdb& database,
                         const std::wstring& serverId, const std::vector<std::wstring>& source,
                         const std::vector<std::wstring>& sink) {
  if (!ExecuteChange(database, engine, MakeCapabilityDeleteStatement(serverId))) return 1;
  return StoreCapabilities(database, serverId, engine, source, sink);
}

bool CommitCapabilities(DeviceSearcherImplBase& engine, tevdb& database,
                        const std::wstring& serverId, const std::vector<std::wstring>& source,
                        const std::vector<std::wstring>& sink, const std::wstring& alongside,
                        int32_t* refusal) {
  // Each branch below runs only if the steps before it succeeded, so this stays 0 only after a
  // successful Commit.
  int32_t failed = 0;
  HandlerTransaction transaction(database, engine);
  if (!transaction.Begin()) {
    failed = transaction.Refusal();
  } else if (ReplaceCapabilities(engine, database, serverId, source, sink) != 0) {
    // A stop between two inserts rolls the whole list back: no half list is stored.
    failed = StopRequested(engine) ? ChangeAttempts::Stopped : Refusal(database);
  } else if (!alongside.empty() && !ExecuteChange(database, engine, alongside)) {
    failed = Refusal(database);
  } else if (!transaction.Commit()) {
    failed = transaction.Refusal();
  }
  // On success the caller's variable is left untouched, so it must not be read as a result then.
  if (failed != 0 && refusal != nullptr) *refusal = failed;
  return failed == 0;
}
