// CpHeaderSet: one of the finder's two header sets (ICpHeaderSet).
//
//   Set A (GetHeaderSetA): HTTP headers, added to every HTTP request the finder's
//   contexts send (description fetches, action calls), also those of device and
//   service objects that outlive the finder.
//   Set B (GetHeaderSetB): SSDP headers, added to every SSDP message the finder's
//   contexts send (M-SEARCH).
//
// SetHeader(name, value) adds the header or replaces the one of that name (compared
// case-insensitively). S_OK; E_INVALIDARG for a null, empty or non-token name, or for a
// value holding CR, LF or NUL (no header injection); E_OUTOFMEMORY. The new header is
// used by every request queued after SetHeader has returned. Any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPHEADERSET_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPHEADERSET_H_

#include <memory>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/CpDispatchObject.h"
#include "components/controlpoint/HeaderList.h"
#include "upnp/UPnPCPLib.h"

class CpContexts;

class CpHeaderSet : public CpDispatchObject<ICpHeaderSet> {
 public:
  // An HTTP set.
  explicit CpHeaderSet(std::shared_ptr<HeaderList> headers);
  // An SSDP set, whose changes are applied to the contexts while they exist.
  CpHeaderSet(std::shared_ptr<HeaderList> headers, std::shared_ptr<ComponentThread> thread,
              std::weak_ptr<CpContexts> contexts);

  HRESULT STDMETHODCALLTYPE SetHeader(BSTR name, BSTR value) override;

 private:
  ~CpHeaderSet() override = default;

  std::shared_ptr<HeaderList> headers_;
  std::shared_ptr<ComponentThread> thread_;
  std::weak_ptr<CpContexts> contexts_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPHEADERSET_H_
