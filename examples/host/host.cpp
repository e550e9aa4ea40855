// A small host of the tevds library: searches for the given number of seconds
// (default 10) and prints every change the library reports.
//
//   host [SECONDS]
//
// The library records what it finds in the database named by TEVDB_DATABASE (made
// with share/tevds/server.sql) and reads its settings from TEVDS_REGISTRY_FILE.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "api/DeviceSearcher.h"
#include "components/controlpoint/ControlPoint.h"

// The callbacks come on the library's worker thread, one at a time; `udn` is valid
// only during the call.
class PrintingHost : public _IDeviceSearcherEvent {
 public:
  void OnDeviceAdded(const wchar_t* udn) override { Print("added", udn); }
  void OnDeviceUpdated(const wchar_t* udn) override { Print("updated", udn); }
  void OnDeviceRemoved(const wchar_t* udn) override { Print("removed", udn); }
  void OnDeviceExpired(const wchar_t* udn) override { Print("expired", udn); }
  void OnConnectionChecked(const wchar_t* udn) override { Print("checked", udn); }

 private:
  static void Print(const char* what, const wchar_t* udn) {
    printf("%-8s %ls\n", what, udn);
    fflush(stdout);
  }
};

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  const int seconds = argc > 1 ? atoi(argv[1]) : 10;

  // The library's worker creates the UPnP control point in the multithreaded
  // apartment, so the host joins it (a registration belongs to its apartment) and
  // stays in it until the end; on Windows this is harmless where the component is a
  // registered COM server. On Linux the host registers the component once per process.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  DWORD cookie = 0;
  if (FAILED(CpRegisterComponent(&cookie))) return 1;

  PrintingHost host;
  long stopped = 1;
  {
    DeviceSearcher searcher;
    if (searcher.StartSearch(&host) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stopped = searcher.StopSearch();  // no callback comes after this returns
  }
  CpRevokeComponent(cookie);
  CoUninitialize();
  printf("search stopped\n");
  return stopped == 0 ? 0 : 1;
}
