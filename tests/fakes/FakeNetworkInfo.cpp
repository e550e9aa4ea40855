/*
 * Answers both getters from texts kept under one mutex, with the call script deciding whether a
 * getter hands its text out.
 */
#include "tests/fakes/FakeNetworkInfo.h"

ComPtr<FakeNetworkInfo> FakeNetworkInfo::Create(const wchar_t* ipAddress,
                                                const wchar_t* macAddress) {
  ComPtr<FakeNetworkInfo> info(new FakeNetworkInfo());
  info->SetIpAddress(ipAddress).SetMacAddress(macAddress);
  return info;
}

FakeNetworkInfo& FakeNetworkInfo::SetIpAddress(const wchar_t* address) {
  std::lock_guard<std::mutex> lock(mutex_);
  ipAddress_ = MakeFakeText(address);
  return *this;
}

FakeNetworkInfo& FakeNetworkInfo::SetMacAddress(const wchar_t* address) {
  std::lock_guard<std::mutex> lock(mutex_);
  macAddress_ = MakeFakeText(address);
  return *this;
}

HRESULT FakeNetworkInfo::GetIpAddress(BSTR* address) {
  return script_.Enter(Op::kGetIpAddress).Text(Read(ipAddress_), address);
}

HRESULT FakeNetworkInfo::GetMacAddress(BSTR* address) {
  return script_.Enter(Op::kGetMacAddress).Text(Read(macAddress_), address);
}

// The field arrives by reference and is copied under the lock, so the answer is built from the
// copy and a setter on another thread cannot change it midway.
FakeText FakeNetworkInfo::Read(const FakeText& field) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return field;
}
