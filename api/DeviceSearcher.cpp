#include "api/DeviceSearcher.h"

#include <new>

#include "engine/DeviceSearcherImpl.h"

DeviceSearcher::DeviceSearcher() : engine(new (std::nothrow) DeviceSearcherImpl()) {}

DeviceSearcher::~DeviceSearcher() {
  if (engine != nullptr) engine->ReleaseReference();
}

DeviceSearcher::DeviceSearcher(const DeviceSearcher& other) : engine(other.engine) {
  if (engine != nullptr) engine->AddReference();
}

// The new engine is taken before the old one is let go, so that assigning an object
// to itself (or to a copy sharing its engine) never deletes the engine it keeps.
DeviceSearcher& DeviceSearcher::operator=(const DeviceSearcher& other) {
  DeviceSearcherImpl* old = engine;
  if (other.engine != nullptr) other.engine->AddReference();
  engine = other.engine;
  if (old != nullptr) old->ReleaseReference();
  return *this;
}

long DeviceSearcher::StartSearch(_IDeviceSearcherEvent* host) {
  if (engine == nullptr) return 1;
  return engine->StartSearch(host);
}

long DeviceSearcher::StopSearch() {
  if (engine == nullptr) return 1;
  return engine->StopSearch();
}

void DeviceSearcher::PolingDiscovery() {
  if (engine != nullptr) engine->PolingDiscovery();
}

long DeviceSearcher::CheckDeviceConnection(const wchar_t* udn) {
  if (engine == nullptr) return 1;
  return engine->CheckDeviceConnection(udn);
}
