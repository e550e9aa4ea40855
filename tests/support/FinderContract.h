// FinderContract: what every ICpFinder the library may be given answers the same,
// the fake of the unit tests (tests/fakes_check) as well as the real control point
// (tests/controlpoint): its interfaces, its one connection point and the checks of
// Advise and Unadvise, the references it keeps to a sink, and its two header sets.
// The library's tests on the fake mean something for the real component only as far
// as this table holds for both.
//
// ExpectFinderContract runs every case on a finder of its own from `newFinder`, in
// the calling thread's apartment, with a trace naming the case.
#ifndef TEVDS_TESTS_SUPPORT_FINDERCONTRACT_H_
#define TEVDS_TESTS_SUPPORT_FINDERCONTRACT_H_

#include <functional>

#include "platform/ComPtr.h"
#include "upnp/UPnPCPLib.h"

void ExpectFinderContract(const std::function<ComPtr<ICpFinder>()>& newFinder);

#endif  // TEVDS_TESTS_SUPPORT_FINDERCONTRACT_H_
