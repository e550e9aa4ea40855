/*
 * Builds and tears down the COM surroundings of a network test. The constructor checks the
 * network, prepares the registry, joins COM and registers the component, then leaves creating and
 * advising the finder to RenewFinder, which tests can call again. A failed COM step throws through
 * Check.
 */
#include "tests/controlpoint/FinderHarness.h"

#include <sstream>
#include <stdexcept>

#include "components/controlpoint/ControlPoint.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

void Check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    std::ostringstream message;
    message << what << " failed: 0x" << std::hex << static_cast<unsigned>(result);
    throw std::runtime_error(message.str());
  }
}

}  // namespace

FinderHarness::FinderHarness(const wchar_t* interfaces) {
  PrivateNetwork::Require();
  registry_ = std::make_unique<RegistryFile>(kComponentKey);
  // Written before RenewFinder runs, because a finder reads its settings when it is created.
  if (interfaces != nullptr) registry_->SetString(L"Interfaces", interfaces);
  Check(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "CoInitializeEx");
  comJoined_ = true;
  Check(CpRegisterComponent(&registration_), "CpRegisterComponent");
  RenewFinder();
}

// The old subscription ends first, while `point_` and `cookie_` still belong to it; on the
// constructor's call there is nothing to undo.
void FinderHarness::RenewFinder() {
  Unadvise();
  ReleaseFinder();
  finder_ = CreateFinder();
  ComPtr<IConnectionPointContainer> container;
  Check(finder_.As(IID_IConnectionPointContainer, &container), "IConnectionPointContainer");
  Check(container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point_.Out()),
        "FindConnectionPoint");
  Check(point_->Advise(&events_, &cookie_), "Advise");
}

FinderHarness::~FinderHarness() {
  Unadvise();
  ReleaseFinder();
  if (registration_ != 0) CpRevokeComponent(registration_);
  if (comJoined_) CoUninitialize();
}

// The cookie is cleared even when the call fails, so a second call returns S_OK without reaching
// the connection point.
HRESULT FinderHarness::Unadvise() {
  if (cookie_ == 0 || !point_) return S_OK;
  HRESULT result = point_->Unadvise(cookie_);
  cookie_ = 0;
  return result;
}

void FinderHarness::ReleaseFinder() {
  point_.Reset();
  finder_.Reset();
}

ComPtr<ICpFinder> FinderHarness::CreateFinder() const {
  ComPtr<ICpFinder> finder;
  Check(CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder, finder.OutVoid()),
        "CoCreateInstance");
  return finder;
}
