// CpControlPoint: the search's control point on one context. It is a GUPnP control
// point (same signals, same GSSDP browsing) whose description loading is the
// component's own:
//   - the LOCATION of a new root device is checked (DeviceUrl) against the network
//     of the context that heard it; a device whose location is not usable is left
//     out without a request;
//   - the description is fetched by the finder's DescriptionLoader (bounded in size
//     and time, error bodies never read, fair between SSDP senders; a location
//     already being fetched is joined), on behalf of the SSDP sender that announced
//     it (NoteSender);
//   - a failed fetch that got no answer or an error status, or one its sender's
//     queue had no room for, is tried again after 5, 10 and 20 seconds, as GUPnP's
//     own loader does;
//   - the resources are tracked by an SsdpBrowser, not by GSSDP (one timer for all
//     their expiries instead of one each);
//   - the document is parsed and the device proxy built by DeviceProxyFactory; a
//     description whose root device has another UDN than the announcement is left
//     out.
// "device-proxy-available" and "device-proxy-unavailable" are emitted as GUPnP
// emits them (a proxy per root UDN; removed when GSSDP reports the resource gone).
// A root device that GSSDP reports and that yields no proxy (its location is not
// usable, its sender has too many fetches waiting, a try failed) is told to the
// load failure handler, once per failed try.
// GUPnP's own proxy lists stay empty: Proxies and Find list this control point's.
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPCONTROLPOINT_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPCONTROLPOINT_H_

#include <libgupnp/gupnp.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/DescriptionLoader.h"
#include "components/controlpoint/GObjectRef.h"

class CpControlPoint {
 public:
  // A new control point for `target` on `context`, loading through `loader` (which
  // may go first: loads then stop).
  static GObjectRef<GUPnPControlPoint> Create(GUPnPContext* context, const std::string& target,
                                              std::weak_ptr<DescriptionLoader> loader);
  // Makes `controlPoint`, whose signals no one listens to any more, stop: its loads
  // end, it hears no SSDP message and reports no failure any more, and its resources
  // and proxies are forgotten without a signal, handed to the caller whole (however
  // many there are) to be let go of when it suits. Deactivating the control point
  // then reports nothing.
  static std::vector<ComponentThread::Remains> Retire(GUPnPControlPoint* controlPoint);
  // The root device proxies of `controlPoint`, in the order they appeared.
  static std::vector<GUPnPDeviceProxy*> Proxies(GUPnPControlPoint* controlPoint);
  // The proxy of root device `udn`; null when there is none.
  static GUPnPDeviceProxy* Find(GUPnPControlPoint* controlPoint, const std::string& udn);
  // How many root devices the control point's browser has heard of so far
  // (SsdpBrowser::Discovered).
  static uint64_t Discovered(GUPnPControlPoint* controlPoint);
  // Called with the USN and location GSSDP reported for a root device whose try to
  // load its description failed; `anotherTry` when another one is due. From the loop
  // or from GSSDP's own handling of a message; the handler must not stop the control
  // point.
  using LoadFailureHandler =
      std::function<void(GUPnPControlPoint* controlPoint, const std::string& usn,
                         const std::string& location, bool anotherTry)>;
  static void SetLoadFailureHandler(GUPnPControlPoint* controlPoint, LoadFailureHandler handler);
  // The address of the SSDP sender whose message the control point's browser handles
  // next; the search notes it before GSSDP sees the message.
  static void NoteSender(GUPnPControlPoint* controlPoint, const char* address);
  // The address of the SSDP sender whose message `proxy`, one of a control point's,
  // was loaded for; empty for other proxies.
  static std::string SenderOf(GUPnPDeviceProxy* proxy);
  // The UDN of a device USN ("uuid:X", "uuid:X::upnp:rootdevice",
  // "uuid:X::urn:...:device:..."); empty for a service USN or one that is not a UDN.
  static std::string DeviceUdnOfUsn(const char* usn);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPCONTROLPOINT_H_
