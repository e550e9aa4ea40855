/*
 * Answers a request for a device's detail code with an empty BSTR.
 */
#include "components/controlpoint/CpDeviceDetail.h"

#include "components/controlpoint/Utf8Text.h"

CpDeviceDetail::CpDeviceDetail() : CpDispatchObject(IID_ICpDeviceDetail) {}

HRESULT CpDeviceDetail::GetDetailCode(BSTR* code) { return Utf8ToBstrOut("", code); }
