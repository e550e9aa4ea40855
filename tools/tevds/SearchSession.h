// SearchSession: one search of the library, run by the tool with a CallbackQueue as
// its host, from the constructor until Stop or the destructor.
//
// The library takes its settings, the database among them, from the settings file
// that TEVDS_REGISTRY_FILE names (see SearchSetup); its diagnostics lines come as
// events of their own (SearchEvent::Said). A SIGINT, SIGTERM or SIGHUP
// interrupts the session's waits (see StopSignal), and so does standard output
// being closed at its other end (see OutputWatch), which Signal() tells as SIGPIPE.
// Construct it on the main thread before any other thread is started; its methods
// are for that thread.
#ifndef TEVDS_TOOLS_TEVDS_SEARCHSESSION_H_
#define TEVDS_TOOLS_TEVDS_SEARCHSESSION_H_

#include <chrono>
#include <string>
#include <vector>

#include "api/DeviceSearcher.h"
#include "tools/tevds/CallbackQueue.h"
#include "tools/tevds/ComponentRegistration.h"
#include "tools/tevds/LibraryDiagnostics.h"
#include "tools/tevds/OutputWatch.h"
#include "tools/tevds/StopSignal.h"

class SearchSession {
 public:
  // Starts reading `diagnostics`, which must outlive the session, then the search.
  // Throws CommandError (ExitFailure) when the component cannot be registered or the
  // search not started.
  explicit SearchSession(LibraryDiagnostics& diagnostics);
  // Stops the search when Stop was not called, and finishes reading the diagnostics.
  ~SearchSession();
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;

  // The callbacks that arrived, after waiting for one until `until` at the latest
  // (none when the time passed, a stop signal came or the output was closed).
  std::vector<SearchEvent> Wait(std::chrono::steady_clock::time_point until);
  // The stop signal received, SIGPIPE when the output was closed, or 0.
  int Signal() const { return callbacks_.Signal(); }
  // Throws CommandError (ExitFailure) when standard output was closed.
  void ThrowIfOutputClosed() const;
  // Asks the library to send its search again.
  void Poll();
  // Queues a connection check of `udn`; false when the library refused it.
  bool Check(const std::string& udn);
  // Stops the search and returns the callbacks and diagnostics lines that arrived
  // before it ended.
  std::vector<SearchEvent> Stop();

 private:
  // Declared in the order they must come into being: the signal mask before any
  // thread, the component before the search, the host before the search.
  CallbackQueue callbacks_;
  StopSignal stopSignal_;
  OutputWatch outputWatch_;
  ComponentRegistration component_;
  DeviceSearcher searcher_;
  LibraryDiagnostics& diagnostics_;
  bool running_ = false;
};

#endif  // TEVDS_TOOLS_TEVDS_SEARCHSESSION_H_
