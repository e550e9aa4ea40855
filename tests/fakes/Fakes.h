// The fake control-point component: a scriptable, recording, in-memory
// implementation of the ICp* interfaces (upnp/UPnPCPLib.h) for unit and scenario
// tests, registered under CLSID_CpFinder so that the library creates it with
// CoCreateInstance exactly as it creates the real component.
//
//   FakeComponent component;                       // registered until it goes
//   FakeFinder& finder = component.Finder(0);      // the first finder created
//   finder.AddDevice(FakeDevice::MediaServer(L"uuid:1")).SetFriendlyName(L"Den");
//   finder.Fail(FakeFinder::Op::kAdvise, CONNECT_E_CANNOTCONNECT);
//   ... start the code under test ...
//   ASSERT_TRUE(finder.WaitForConnections(1));
//   finder.PostDeviceAppeared(L"uuid:1");          // from the fake's event thread
//   ASSERT_TRUE(finder.WaitForEvents());
//   EXPECT_THAT(finder.Log(), Contains(L"LookupDevice(uuid:1)"));
//
// The pieces, one header each:
//   FakeComponent    class-object registration; hands out Finder(0), Finder(1), ...;
//                    counts creations; can fail them.
//   FakeFinder       ICpFinder + IConnectionPointContainer: call log, per-operation
//                    failures, devices per UDN / URL, header sets A and B, events
//                    raised synchronously or posted to its event thread.
//   FakeHeaderSet    ICpHeaderSet: records SetHeader; fails the nth call.
//   FakeDevice       ICpDevice with builder setters (Create, Typed, MediaServer,
//                    MediaRenderer); every getter can fail or answer null.
//   FakeDeviceList,  ICpDeviceList / ICpServiceList (FakeList.h): VT_I4 GetAt,
//   FakeServiceList  per-index failures, a reported count of choice.
//   FakeNetworkInfo  ICpNetworkInfo (IP and MAC address).
//   FakeDeviceDetail ICpDeviceDetail (the detail code).
//   FakeService      ICpService: records CallAction and SetTimeout; scripted
//                    outcomes with the calling thread's error object.
//   FakeActionResult ICpActionResult: out-arguments of any VARIANT type.
//   FakeErrorInfo    an error object whose GetSource fails.
//   FakeVariant      a copyable VARIANT for event and out-arguments.
//   FakeObject       the shared reference count and FakeObject::LiveCount(), which
//                    a test compares before and after to show that everything the
//                    fake handed out was released.
//
// Scripting is uniform: each fake has an `Op` enum of its operations and Fail(op,
// hr), FailNth(op, n, hr), ReturnNull(op), Restore(op) and CallCount(op) (single-
// operation fakes drop the `op`). Setters return the object for chaining. Every
// fake is thread safe and its accessors return copies.
#ifndef TEVDS_TESTS_FAKES_FAKES_H_
#define TEVDS_TESTS_FAKES_FAKES_H_

#include "tests/fakes/FakeActionResult.h"
#include "tests/fakes/FakeComponent.h"
#include "tests/fakes/FakeDevice.h"
#include "tests/fakes/FakeDeviceDetail.h"
#include "tests/fakes/FakeErrorInfo.h"
#include "tests/fakes/FakeFinder.h"
#include "tests/fakes/FakeHeaderSet.h"
#include "tests/fakes/FakeList.h"
#include "tests/fakes/FakeNetworkInfo.h"
#include "tests/fakes/FakeObject.h"
#include "tests/fakes/FakeService.h"
#include "tests/fakes/FakeVariant.h"

#endif  // TEVDS_TESTS_FAKES_FAKES_H_
