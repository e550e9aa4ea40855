// CpNetworkInfo: where a device is on the network (ICpNetworkInfo).
//
//   GetIpAddress   the host of the device's description URL (for a device found by
//                  the search, the Location it announced), e.g. "10.77.0.2".
//   GetMacAddress  that host's hardware address in the kernel neighbour table
//                  (/proc/net/arp) at the time GetNetworkInfo was called, e.g.
//                  "02:00:0a:4d:00:02"; an empty text when the table has no complete
//                  entry for it (a device on this machine, or one not yet resolved).
//
// Both answer S_OK with a new BSTR (E_POINTER, E_OUTOFMEMORY). The object holds plain
// texts only and may be used on any thread.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_CPNETWORKINFO_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_CPNETWORKINFO_H_

#include <string>

#include "components/controlpoint/CpDispatchObject.h"
#include "upnp/UPnPCPLib.h"

class CpNetworkInfo : public CpDispatchObject<ICpNetworkInfo> {
 public:
  CpNetworkInfo(std::string ip, std::string mac);

  HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) override;
  HRESULT STDMETHODCALLTYPE GetMacAddress(BSTR* address) override;

 private:
  ~CpNetworkInfo() override = default;

  std::string ip_;
  std::string mac_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_CPNETWORKINFO_H_
