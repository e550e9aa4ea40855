// DeviceSearcher: finds UPnP media servers and media renderers on the local network
// and keeps them, with their protocolInfo capabilities, in the shared database
// (tables server_tbl and server_capability_tbl).
//
// The only class the library exports. It is a thin facade over an engine object,
// which does all work on a worker thread of its own and reports every change
// through the host's _IDeviceSearcherEvent object.
//
// Typical use:
//   DeviceSearcher searcher;
//   searcher.StartSearch(&myCallbacks);   // returns at once; work goes on behind
//   ...                                   // callbacks arrive on the worker thread
//   searcher.StopSearch();                // or leave it to the destructor
//
// Every method may be called from any thread, but never from inside a callback.
// Operations return 0 for success and 1 when there is nothing to act on.
//
// Set-up. Everything the library reads comes from the registry of the local
// machine; on Linux that is a file in the .reg export format, named by the
// environment variable TEVDS_REGISTRY_FILE (default /etc/tevds/registry.reg), read
// again whenever it changes. Set the variable, if at all, before the first search:
// changing the environment while the library's threads run is a data race.
//   - The database: HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Database, value "Path"
//     (REG_SZ), default /var/lib/tevds/tevds.db, read whenever the library opens it.
//     The file must exist and hold the tables server_tbl and server_capability_tbl
//     (share/tevds/server.sql makes them): the library never creates either.
//   - The library's own settings (time-outs, retries, retention, identity headers):
//     the values of HKEY_LOCAL_MACHINE\SOFTWARE\Velmor Corporation\ZEMRA Media
//     plus\Platform\TEVDsDLL; a number must be a dword value, a text a string value.
//   - The network interfaces: see ControlPointRegistration.h (Linux), which also
//     tells how a host registers the control-point component before searching.
// examples/registry.reg of the source lists every value with its default, and the
// command `tevds settings` shows the values in effect.
//
// Diagnostics. The library reports no failure to the host: a search that finds no
// component, cannot create its device finder or start its search, or cannot open
// the database or finds it without the tables, runs on or ends without a callback.
// To learn why, set HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics, value "Output"
// (REG_SZ), to "stderr" or "syslog" (Linux; "debugger": OutputDebugStringW on
// Windows, standard error on Linux); it is "off" by default and then costs nothing.
// Each message is one line starting "tevds: ". The setting is read when a search
// starts, by that search alone: each DeviceSearcher says its own lines, at the level
// its search started with.
#ifndef TEVDS_API_DEVICESEARCHER_H_
#define TEVDS_API_DEVICESEARCHER_H_

// The same folder both in the source (api/) and where the headers are installed
// (include/tevds/).
#include "IDeviceSearcherEvent.h"

#if defined(_WIN32)
#if defined(TEVDS_BUILDING_LIBRARY)
#define TEVDS_API __declspec(dllexport)
#else
#define TEVDS_API __declspec(dllimport)
#endif
#else
#define TEVDS_API __attribute__((visibility("default")))
#endif

class DeviceSearcherImpl;

class TEVDS_API DeviceSearcher {
 public:
  // Creates the engine; nothing is started.
  DeviceSearcher();
  // Stops a running search (as StopSearch) unless another DeviceSearcher still
  // shares the engine.
  ~DeviceSearcher();
  // Copies share one engine: the engine lives until the last DeviceSearcher that
  // refers to it is destroyed or assigned another engine.
  DeviceSearcher(const DeviceSearcher& other);
  DeviceSearcher& operator=(const DeviceSearcher& other);

  // Starts the search in the background and returns 0. When a search is already
  // started, changes nothing (the host given first stays in use) and returns 0.
  // `host` may be null: the search then runs and reports nothing. 1: no engine.
  long StartSearch(_IDeviceSearcherEvent* host);
  // Stops the search: when it returns 0, the worker and maintenance threads have
  // ended, the device finder is released and no further callback will come.
  // 1 when no search was started.
  long StopSearch();
  // Asks the device finder to send its search again, when a search runs and the
  // finder exists; otherwise does nothing.
  void PolingDiscovery();
  // Queues a connection check of the recorded device `udn`; its outcome arrives as
  // OnConnectionChecked. 0 when queued; 1 when no search is started or `udn` is null.
  long CheckDeviceConnection(const wchar_t* udn);

 private:
  DeviceSearcherImpl* engine_;
};

#endif  // TEVDS_API_DEVICESEARCHER_H_
