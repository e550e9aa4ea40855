#include "tracking/CapabilityStore.h"

#include "db/DbRow.h"
#include "db/ServerStatements.h"
#include "db/ServerTables.h"
#include "db/SqlBuilder.h"

namespace {

bool Execute(tevdb& database, DeviceSearcherImplBase& engine, const std::wstring& statement) {
  return database.ExecSQLEx(statement.c_str(), nullptr, engine.dbRetryCount, engine.dbRetryInterval,
                            engine.stopEvent);
}

// One direction's entries, through the caller's row, which already holds the key.
void StoreDirection(tevdb& database, DeviceSearcherImplBase& engine, _DB_ROW_WITH_LASTUPDATE& row,
                    CapabilityDirection direction, const std::vector<std::wstring>& entries) {
  const std::wstring table = ServerCapabilityTable;
  row.values[ColumnDirection] = std::to_wstring(direction);
  long order = 0;
  for (const std::wstring& entry : entries) {
    std::wstring protocolInfo = entry;
    EscapeQuotes(protocolInfo);
    row.values[ColumnCapabilityOrder] = std::to_wstring(order);
    row.values[ColumnProtocolInfo] = protocolInfo;
    std::wstring statement;
    if (!MakeInsertStatement(row, table, statement)) return;
    if (Execute(database, engine, statement)) ++order;
  }
}

}  // namespace

long StoreCapabilities(tevdb& database, const std::wstring& serverId,
                       DeviceSearcherImplBase& engine, const std::vector<std::wstring>& source,
                       const std::vector<std::wstring>& sink) {
  _DB_ROW_WITH_LASTUPDATE row;
  row.keys[ColumnServerId] = serverId;
  StoreDirection(database, engine, row, DirectionSink, sink);
  StoreDirection(database, engine, row, DirectionSource, source);
  return 0;
}

long ReplaceCapabilities(DeviceSearcherImplBase& engine, tevdb& database,
                         const std::wstring& serverId, const std::vector<std::wstring>& source,
                         const std::vector<std::wstring>& sink) {
  if (!Execute(database, engine, MakeCapabilityDeleteStatement(serverId))) return 1;
  return StoreCapabilities(database, serverId, engine, source, sink);
}
