// Steps that several device-tracking handlers (and the worker's start-up) share:
// opening the handler's own database connection, running a query or a change with the engine's
// retry settings, looking at the stop request, escaping a text for a statement, and telling the
// host under the engine's hostLock.
//
// Worker thread only, inside a handler run.
#ifndef TEVDS_TRACKING_HANDLERSTEPS_H_
#define TEVDS_TRACKING_HANDLERSTEPS_H_

#include <string>
#include <vector>

#include "api/IDeviceSearcherEvent.h"
#include "db/TevdbResult.h"
#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"
#include "tracking/ChangeAttempts.h"

// One of the host's callbacks.
typedef void (_IDeviceSearcherEvent::*HostCallback)(const wchar_t* udn);

// Opens `database` (mode 1) and, when the engine's dbBusyTimeout is 0 or more, hands
// it to SetBusyTimeout. False when Open failed, with Open's result in LastResult.
bool OpenEngineDatabase(tevdb& database, const DeviceSearcherImplBase& engine);

// OpenEngineDatabase for a handler run: when Open failed, the host hears of it on the
// diagnostics output (once a search), `change` warns that it was not stored, with
// Open's result, and the object is closed.
bool OpenHandlerDatabase(tevdb& database, DeviceSearcherImplBase& engine, ChangeAttempts& change);

// Runs an INSERT, UPDATE or DELETE through ExecSQLEx with no row callback and the
// engine's dbRetryCount, dbRetryInterval and stopEvent. True when it succeeded.
bool ExecuteChange(tevdb& database, const DeviceSearcherImplBase& engine,
                   const std::wstring& statement);

// Runs a SELECT through ExecSQLEx into `result` (which should be fresh) with the
// engine's dbRetryCount, dbRetryInterval and stopEvent: a query that meets another
// connection's lock is tried again just as a change is, so that a busy database is
// never taken for one without the rows. True when the query succeeded; its rows, if
// any, are then in `result`.
bool ExecuteQuery(tevdb& database, const DeviceSearcherImplBase& engine,
                  const std::wstring& statement, TevdbResult& result);

// The result of `database`'s last statement, for a step of a change that it ended
// (tracking/ChangeAttempts.h): never 0, as a step that failed without a statement
// saying why counts as a misuse of the database (21).
int32_t Refusal(const tevdb& database);

// Whether the engine's stopEvent is signalled (a null event never is). Handlers look
// at it between the steps whose length a device decides (embedded devices, capability
// rows), so that StopSearch does not wait for the rest of a large or slow device.
bool StopRequested(const DeviceSearcherImplBase& engine);

// `text` (null counts as empty) with every apostrophe doubled once.
std::wstring EscapedText(const wchar_t* text);
std::wstring EscapedText(const std::wstring& text);

// Holding the engine's hostLock, makes `callback` on the host with `udn`, or with each
// of `udns` in order, when a host is set.
void AnnounceToHost(DeviceSearcherImplBase& engine, HostCallback callback, const std::wstring& udn);
void AnnounceEachToHost(DeviceSearcherImplBase& engine, HostCallback callback,
                        const std::vector<std::wstring>& udns);

#endif  // TEVDS_TRACKING_HANDLERSTEPS_H_
