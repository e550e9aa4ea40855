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
#include "tests/fakes/FakeCallScript.h"
#include "tests/fakes/FakeDispatch.h"
#include "upnp/UPnPCPLib.h"

class FakeNetworkInfo : public FakeDispatch<ICpNetworkInfo, IID_ICpNetworkInfo> {
 public:
  enum class Op { kGetIpAddress, kGetMacAddress };

  // A null text makes its getter answer a null BSTR.
  static ComPtr<FakeNetworkInfo> Create(const wchar_t* ipAddress, const wchar_t* macAddress);

  FakeNetworkInfo& SetIpAddress(const wchar_t* address);
  FakeNetworkInfo& SetMacAddress(const wchar_t* address);
  FakeNetworkInfo& Fail(Op op, HRESULT result);
  FakeNetworkInfo& FailNth(Op op, int nth, HRESULT result);
  FakeNetworkInfo& ReturnNull(Op op);
  FakeNetworkInfo& Restore(Op op);
  int CallCount(Op op) const { return script_.Count(op); }

  HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) override;
  HRESULT STDMETHODCALLTYPE GetMacAddress(BSTR* address) override;

 private:
  FakeNetworkInfo() = default;
  FakeText Read(const FakeText& field) const;

  FakeCallScript<Op> script_;
  mutable std::mutex mutex_;
  FakeText ipAddress_;
  FakeText macAddress_;
};

#endif  // TEVDS_TESTS_FAKES_FAKENETWORKINFO_H_
