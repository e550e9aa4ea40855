// A small host of the tevds library: searches for the given number of seconds
// (default 10) and prints every change the library reports.
//
//   host [SECONDS]
//
// The library records what it finds in the database that the settings file names
// (see <tevds/DeviceSearcher.h>; the file must exist, made with
// share/tevds/server.sql), and reads its settings from the file that
// TEVDS_REGISTRY_FILE names, /etc/tevds/registry.reg by default.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <tevds/ControlPointRegistration.h>
#include <tevds/DeviceSearcher.h>

#include <chrono>
#include <thread>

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
  const int seconds = argc > 1 ? atoi(argv[1]) : 10;

  // On Linux the host registers the UPnP control-point component once per process.
  uint32_t cookie = 0;
  if (CpRegisterComponent(&cookie) != 0) return 1;

  PrintingHost host;
  long stopped = 1;
  {
    DeviceSearcher searcher;
    if (searcher.StartSearch(&host) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stopped = searcher.StopSearch();  // no callback comes after this returns
  }
  CpRevokeComponent(cookie);
  printf("search stopped\n");
  return stopped == 0 ? 0 : 1;
}
