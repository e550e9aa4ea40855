#include "tools/tevds/SearchSession.h"

#include <stdlib.h>

#include "platform/Platform.h"
#include "tools/tevds/CommandError.h"

namespace {

std::wstring ToWide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
  }
  return wide;
}

}  // namespace

SearchSession::SearchSession(const std::string& databasePath)
    : stopSignal_([this](int signal) { callbacks_.Interrupt(signal); }) {
  // The library reads the path whenever it opens a connection, on its own threads:
  // set it before the search starts them.
  setenv("TEVDB_DATABASE", databasePath.c_str(), 1);
  if (searcher_.StartSearch(&callbacks_) != 0) {
    throw CommandError(kExitFailure, "the search could not be started");
  }
  running_ = true;
}

SearchSession::~SearchSession() {
  if (running_) searcher_.StopSearch();
}

std::vector<SearchEvent> SearchSession::Wait(std::chrono::steady_clock::time_point until) {
  return callbacks_.Wait(until);
}

void SearchSession::Poll() { searcher_.PolingDiscovery(); }

bool SearchSession::Check(const std::string& udn) {
  const std::wstring wide = ToWide(udn);
  return searcher_.CheckDeviceConnection(wide.c_str()) == 0;
}

std::vector<SearchEvent> SearchSession::Stop() {
  if (running_) searcher_.StopSearch();
  running_ = false;
  return callbacks_.Take();
}
