// FakeNetworkInfo: a scriptable ICpNetworkInfo (a device's IP and MAC address).
//
// Each getter answers its text (a null text as a null BSTR with S_OK) unless
// scripted otherwise: Fail(op, hr), FailNth(op, n, hr), ReturnNull(op), Restore(op)
// as in FakeCallScript. Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKENETWORKINFO_H_
#define TEVDS_TESTS_FAKES_FAKENETWORKINFO_H_

#include <mutex>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeScripting.h"
#include "upnp/UPnPCPLib.h"

// The operations of FakeNetworkInfo, for scripting.
enum class FakeNetworkInfoOp { kGetIpAddress, kGetMacAddress };

class FakeNetworkInfo : public FakeDispatch<ICpNetworkInfo, IID_ICpNetworkInfo>,
                        public FakeScripting<FakeNetworkInfo, FakeNetworkInfoOp> {
 public:
  using Op = FakeNetworkInfoOp;

  // A null text makes its getter answer a null BSTR.
  static ComPtr<FakeNetworkInfo> Create(const wchar_t* ipAddress, const wchar_t* macAddress);

  FakeNetworkInfo& SetIpAddress(const wchar_t* address);
  FakeNetworkInfo& SetMacAddress(const wchar_t* address);

  HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) override;
  HRESULT STDMETHODCALLTYPE GetMacAddress(BSTR* address) override;

 private:
  FakeNetworkInfo() = default;
  FakeText Read(const FakeText& field) const;

  mutable std::mutex mutex_;
  FakeText ipAddress_;
  FakeText macAddress_;
};

#endif  // TEVDS_TESTS_FAKES_FAKENETWORKINFO_H_
