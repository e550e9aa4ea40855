/*
 * Holds the two address texts it was built with and copies one into a BSTR on each call, without a
 * new lookup.
 */
#include "components/controlpoint/CpNetworkInfo.h"

#include "components/controlpoint/Utf8Text.h"

CpNetworkInfo::CpNetworkInfo(std::string ip, std::string mac)
    : CpDispatchObject(IID_ICpNetworkInfo), ip_(std::move(ip)), mac_(std::move(mac)) {}

HRESULT CpNetworkInfo::GetIpAddress(BSTR* address) { return Utf8ToBstrOut(ip_.c_str(), address); }

HRESULT CpNetworkInfo::GetMacAddress(BSTR* address) { return Utf8ToBstrOut(mac_.c_str(), address); }
