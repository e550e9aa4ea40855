#include "api/DeviceSearcher.h"

#include <new>

#include "engine/DeviceSearcherImpl.h"

DeviceSearcher::DeviceSearcher() : engine_(new (std::nothrow) DeviceSearcherImpl()) {}

DeviceSearcher::~DeviceSearcher() {
  if (engine_ != nullptr) engine_->ReleaseReference();
}

DeviceSearcher::DeviceSearcher(const DeviceSearcher& other) : engine_(other.engine_) {
  if (engine_ != nullptr) engine_->AddReference();
}

// The new engine is taken before the old one is let go, so that assigning an object
// to itself (or to a copy sharing its engine) never deletes the engine it keeps.
DeviceSearcher& DeviceSearcher::operator=(const DeviceSearcher& other) {
  DeviceSearcherImpl* old = engine_;
  if (other.engine_ != nullptr) other.engine_->AddReference();
  engine_ = other.engine_;
  if (old != nullptr) old->ReleaseReference();
  return *this;
}

long DeviceSearcher::StartSearch(_IDeviceSearcherEvent* host) {
  if (engine_ == nullptr) return 1;
  return engine_->StartSearch(host);
}

long DeviceSearcher::StopSearch() {
  if (engine_ == nullptr) return 1;
  return engine_->StopSearch();
}

void DeviceSearcher::PolingDiscovery() {
  if (engine_ != nullptr) engine_->PolingDiscovery();
}

long DeviceSearcher::CheckDeviceConnection(const wchar_t* udn) {
  if (engine_ == nullptr) return 1;
  return engine_->CheckDeviceConnection(udn);
}
