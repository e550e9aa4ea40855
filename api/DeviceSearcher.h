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
#ifndef TEVDS_API_DEVICESEARCHER_H_
#define TEVDS_API_DEVICESEARCHER_H_

#include "api/IDeviceSearcherEvent.h"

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
  DeviceSearcherImpl* engine;
};

#endif  // TEVDS_API_DEVICESEARCHER_H_
