// A host with names of its own that the Win32 layer also has: the library's public
// headers must declare none of them, as macros or otherwise. Built against the
// installed headers by install-test and run there: it searches for no time and
// says whether every call succeeded.
#include <stdint.h>
#include <stdio.h>
#include <tevds/ControlPointRegistration.h>
#include <tevds/DeviceSearcher.h>
#include <tevds/IDeviceSearcherEvent.h>

enum HostResult { S_OK = 0, E_FAIL = 1 };
static const bool TRUE = true;
static const bool FALSE = false;
typedef unsigned long DWORD;
#define INFINITE "the host's own"

static int lastError = 0;
static int GetLastError() { return lastError; }

class QuietHost : public _IDeviceSearcherEvent {
 public:
  void OnDeviceAdded(const wchar_t*) override {}
  void OnDeviceUpdated(const wchar_t*) override {}
  void OnDeviceRemoved(const wchar_t*) override {}
  void OnDeviceExpired(const wchar_t*) override {}
  void OnConnectionChecked(const wchar_t*) override {}
};

int main() {
  uint32_t cookie = 0;
  HostResult result = CpRegisterComponent(&cookie) == 0 ? S_OK : E_FAIL;
  QuietHost host;
  {
    DeviceSearcher searcher;
    if (searcher.StartSearch(&host) != 0 || searcher.StopSearch() != 0) result = E_FAIL;
  }
  if (CpRevokeComponent(cookie) != 0) result = E_FAIL;
  const bool passed = result == S_OK && GetLastError() == 0 && TRUE != FALSE;
  printf("%s %s\n", passed ? "passed" : "failed", INFINITE);
  return passed ? 0 : 1;
}
