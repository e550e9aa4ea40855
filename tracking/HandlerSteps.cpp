#include "tracking/HandlerSteps.h"

#include "db/SqlBuilder.h"
#include "engine/CSLock.h"
#include "engine/Diagnostics.h"

bool OpenEngineDatabase(tevdb& database, const DeviceSearcherImplBase& engine) {
  if (!database.Open(1)) return false;
  // A negative dbBusyTimeout leaves the connection as Open set it up; 0 is still passed on.
  if (engine.dbBusyTimeout >= 0) database.SetBusyTimeout(engine.dbBusyTimeout);
  return true;
}

bool OpenHandlerDatabase(tevdb& database, DeviceSearcherImplBase& engine, ChangeAttempts& change) {
  if (OpenEngineDatabase(database, engine)) return true;
  engine.diagnostics.ReportOnce(L"handler database",
                                L"the database cannot be opened (SQLite result " +
                                    std::to_wstring(database.LastResult) +
                                    L"): the devices found are not recorded");
  change.WarnRefused(database.LastResult);
  database.Close();
  return false;
}

bool ExecuteChange(tevdb& database, const DeviceSearcherImplBase& engine,
                   const std::wstring& statement) {
  return database.ExecSQLEx(statement.c_str(), nullptr, engine.dbRetryCount, engine.dbRetryInterval,
                            engine.stopEvent);
}

bool ExecuteQuery(tevdb& database, const DeviceSearcherImplBase& engine,
                  const std::wstring& statement, TevdbResult& result) {
  return database.ExecSQLEx(statement.c_str(), &result, engine.dbRetryCount, engine.dbRetryInterval,
                            engine.stopEvent);
}

int32_t Refusal(const tevdb& database) {
  const int32_t Misuse = 21;
  return database.LastResult != 0 ? database.LastResult : Misuse;
}

bool StopRequested(const DeviceSearcherImplBase& engine) {
  return engine.stopEvent != nullptr && WaitForSingleObject(engine.stopEvent, 0) == WAIT_OBJECT_0;
}

std::wstring EscapedText(const wchar_t* text) {
  return EscapedText(text == nullptr ? std::wstring() : std::wstring(text));
}

// Apply this once per text: O'Brien becomes O''Brien, and a second pass would store a doubled
// apostrophe.
std::wstring EscapedText(const std::wstring& text) {
  std::wstring escaped = text;
  EscapeQuotes(escaped);
  return escaped;
}

// The host pointer changes only under hostLock (StartSearch, StopSearch), so it is
// read and used under it.
void AnnounceToHost(DeviceSearcherImplBase& engine, HostCallback callback,
                    const std::wstring& udn) {
  CSLock hold(&engine.hostLock);
  if (engine.host != nullptr) (engine.host->*callback)(udn.c_str());
}

void AnnounceEachToHost(DeviceSearcherImplBase& engine, HostCallback callback,
                        const std::vector<std::wstring>& udns) {
  // One hold spans the list, so another thread taking hostLock cannot swap the host between two
  // callbacks, and one null check is enough.
  CSLock hold(&engine.hostLock);
  if (engine.host == nullptr) return;
  for (const std::wstring& udn : udns) (engine.host->*callback)(udn.c_str());
}
