// FinderContract: what every ICpFinder the library may be given answers the same,
// and the devices it hands out,
// the fake of the unit tests (tests/fakes_check) as well as the real control point
// (tests/controlpoint): its interfaces, its one connection point and the checks of
// Advise and Unadvise, the references it keeps to a sink, and its two header sets.
// The library's tests on the fake mean something for the real component only as far
// as this table holds for both.
//
// ExpectFinderContract runs every case on a finder of its own from `newFinder`, in
// the calling thread's apartment, with a trace naming the case.
//
// ExpectDeviceContract checks a device a finder handed out, which the caller knows
// to have `udn`, `embedded` devices embedded directly and `services` services: its
// interfaces, its UDN, and its two lists (the count; each item by a VT_I4 index from
// 0, the same object each time; E_INVALIDARG and no object for an index outside the
// list, DISP_E_TYPEMISMATCH for a text index; E_POINTER for a null out-value).
#ifndef TEVDS_TESTS_SUPPORT_FAKES_FINDERCONTRACT_H_
#define TEVDS_TESTS_SUPPORT_FAKES_FINDERCONTRACT_H_

#include <functional>
#include <string>

#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

void ExpectFinderContract(const std::function<ComPtr<ICpFinder>()>& newFinder);
void ExpectDeviceContract(ICpDevice* device, const std::wstring& udn, LONG embedded, LONG services);

#endif  // TEVDS_TESTS_SUPPORT_FAKES_FINDERCONTRACT_H_
