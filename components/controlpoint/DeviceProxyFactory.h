// DeviceProxyFactory: builds a GUPnP device proxy from a description document that
// the component fetched itself.
//
// GUPnP creates its proxies with a factory function that version 1.6 does not
// export, so the proxy is made here with g_object_new and the properties that
// function sets (resource-factory, context, location, udn, url-base, document,
// element). Embedded devices and services of such a proxy are created by GUPnP as
// for its own proxies. The component's tests keep an eye on this, since a GUPnP
// update could add a property the proxies need.
//
// Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_DEVICEPROXYFACTORY_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_DEVICEPROXYFACTORY_H_

#include <libgupnp/gupnp.h>
#include <stddef.h>

#include "components/controlpoint/ErrorObjects.h"
#include "components/controlpoint/GObjectRef.h"

class DeviceProxyFactory {
 public:
  // The root device of the description `body` (`length` bytes) found at `location`,
  // on `context`. The document is parsed without network access (XML_PARSE_NONET),
  // strictly, after the two mistakes of real devices are mended (DescriptionMend:
  // content after the root element, bare ampersands).
  // On failure an empty reference and *error set to CP_E_BAD_RESPONSE (not XML, no
  // root/device element, no UDN, a URLBase that is not a usable URL) or
  // CP_E_UNREACHABLE (a URLBase off the network of `context`; see DeviceUrl).
  static GObjectRef<GUPnPDeviceProxy> FromDescription(GUPnPContext* context, const char* location,
                                                      const char* body, size_t length,
                                                      CpError* error);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_DEVICEPROXYFACTORY_H_
