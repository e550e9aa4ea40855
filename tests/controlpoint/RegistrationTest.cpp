#include <thread>

#include "components/controlpoint/ControlPoint.h"
#include "gtest/gtest.h"
#include "platform/ComPtr.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "upnp/UPnPCPLib.h"

namespace {

// Runs `body` on a fresh thread, in an apartment of `model`, or in none (-1).
template <typename Body>
void OnThread(long model, Body body) {
  std::thread thread([model, &body] {
    if (model >= 0) {
      ASSERT_EQ(CoInitializeEx(nullptr, static_cast<DWORD>(model)), S_OK);
    }
    body();
    if (model >= 0) CoUninitialize();
  });
  thread.join();
}

HRESULT CreateFinder() {
  ComPtr<ICpFinder> finder;
  return CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder, finder.OutVoid());
}

// Whichever thread registers the component, the registration is the MTA's, where the
// library's worker creates its finder, and the MTA lives as long as it does: a GUI
// host registers from its single-threaded main thread, a plain one from a thread in
// no apartment at all.
TEST(RegistrationTest, AnyThreadRegistersTheComponentForTheMta) {
  PrivateNetwork::Require();
  RegistryFile registry;
  for (long registering : {static_cast<long>(COINIT_APARTMENTTHREADED), -1L}) {
    SCOPED_TRACE(registering);
    uint32_t cookie = 0;
    OnThread(registering, [&cookie] { ASSERT_EQ(CpRegisterComponent(&cookie), 0); });
    ASSERT_NE(cookie, 0u);
    OnThread(COINIT_MULTITHREADED, [] { EXPECT_EQ(CreateFinder(), S_OK); });
    OnThread(-1, [] { EXPECT_EQ(CreateFinder(), S_OK); });
    OnThread(COINIT_APARTMENTTHREADED, [] { EXPECT_EQ(CreateFinder(), REGDB_E_CLASSNOTREG); });
    OnThread(registering, [cookie] { EXPECT_EQ(CpRevokeComponent(cookie), 0); });
    // The MTA has ended with the registration.
    OnThread(-1, [] { EXPECT_EQ(CreateFinder(), CO_E_NOTINITIALIZED); });
  }
}

}  // namespace
