/*
 * Brings the library's callbacks and diagnostics lines, stop signals and the closing of standard
 * output together in one CallbackQueue, which Wait and Stop empty for the caller. The constructor
 * begins reading the diagnostics before the search starts. Both ways of ending stop the search
 * first and finish the diagnostics after it, so that lines written while it stops are still read.
 */
#include "tools/tevds/SearchSession.h"

#include <signal.h>
#include <unistd.h>

#include "platform/Utf8Text.h"
#include "tools/tevds/CommandError.h"

SearchSession::SearchSession(LibraryDiagnostics& diagnostics)
    : stopSignal_([this](int signal) { callbacks_.Interrupt(signal); }),
      outputWatch_(STDOUT_FILENO, [this] { callbacks_.Interrupt(SIGPIPE); }),
      diagnostics_(diagnostics) {
  diagnostics_.Start([this](std::string line) { callbacks_.Say(std::move(line)); });
  if (searcher_.StartSearch(&callbacks_) != 0) {
    throw CommandError(ExitFailure, "the search could not be started");
  }
  // Set only after a successful start and cleared by Stop, so the destructor does not stop the
  // search twice.
  running_ = true;
}

// The reading thread hands its lines to callbacks_, which goes with the session.
SearchSession::~SearchSession() {
  if (running_) searcher_.StopSearch();
  diagnostics_.Finish();
}

std::vector<SearchEvent> SearchSession::Wait(std::chrono::steady_clock::time_point until) {
  return callbacks_.Wait(until);
}

void SearchSession::ThrowIfOutputClosed() const {
  if (Signal() == SIGPIPE) {
    throw CommandError(ExitFailure, "standard output was closed: the search was stopped");
  }
}

void SearchSession::Poll() { searcher_.PolingDiscovery(); }

bool SearchSession::Check(const std::string& udn) {
  const std::wstring wide = FromUtf8(udn);
  return searcher_.CheckDeviceConnection(wide.c_str()) == 0;
}

// The library says nothing more of this search once StopSearch has returned.
std::vector<SearchEvent> SearchSession::Stop() {
  if (running_) searcher_.StopSearch();
  running_ = false;
  diagnostics_.Finish();
  // Taken last, to include what StopSearch and Finish still brought in.
  return callbacks_.Take();
}
