/*
 * Checks the behaviour a finder and its devices must share, whichever implementation is passed in.
 * ExpectFinderContract walks the kCases table and asks the factory for a finder per case, while
 * ExpectDeviceContract tests one device against values the caller already knows. The sinks are
 * counted fakes, so their reference counts show what a connection point holds. An ASSERT in a
 * helper returns from that helper alone, and its caller carries on.
 */
#include "tests/support/fakes/FinderContract.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/BStr.h"
#include "platform/Variant.h"
#include "tests/fakes/FakeDispatch.h"

namespace {

// A sink that answers the events interface (and IDispatch).
class EventsSink : public FakeDispatch<IDispatch, DIID__IMrsUPnPDeviceFinderEvents> {
 public:
  static ComPtr<EventsSink> Create() { return ComPtr<EventsSink>(new EventsSink()); }
};

// A sink that answers IDispatch alone, as a script host's does.
class DispatchSink : public FakeDispatch<IDispatch, IID_IDispatch> {
 public:
  static ComPtr<DispatchSink> Create() { return ComPtr<DispatchSink>(new DispatchSink()); }
};

// An object that is no sink at all.
class PlainObject : public FakeUnknown<IUnknown, IID_IUnknown> {
 public:
  static ComPtr<PlainObject> Create() { return ComPtr<PlainObject>(new PlainObject()); }
};

// Uses EXPECT because ASSERT needs a function returning void. On failure the result is null, which
// callers must assert before using it.
ComPtr<IConnectionPoint> EventsPoint(ICpFinder* finder) {
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(S_OK, finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
  if (container) {
    EXPECT_EQ(S_OK, container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out()));
  }
  return point;
}

void AnswersItsInterfacesAndNoOthers(ICpFinder* finder) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, finder->QueryInterface(IID_IUnknown, object.OutVoid()));
  EXPECT_EQ(S_OK, finder->QueryInterface(IID_IDispatch, object.OutVoid()));
  EXPECT_EQ(S_OK, finder->QueryInterface(IID_IConnectionPointContainer, object.OutVoid()));
  EXPECT_EQ(E_NOINTERFACE, finder->QueryInterface(IID_ICpDevice, object.OutVoid()));
  // A refused QueryInterface must also leave the out-value null, or a caller could release a
  // pointer it does not own.
  EXPECT_FALSE(object);
  EXPECT_EQ(E_POINTER, finder->QueryInterface(IID_IUnknown, nullptr));
}

void ServesTheEventsConnectionPointAlone(ICpFinder* finder) {
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()));
  ComPtr<IConnectionPoint> point;
  // The container must refuse IDispatch here, although a sink that answers only IDispatch is
  // accepted by Advise.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, point.Out()));
  EXPECT_FALSE(point);
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out()));
  IID served = IID_NULL;
  EXPECT_EQ(S_OK, point->GetConnectionInterface(&served));
  EXPECT_TRUE(IsEqualIID(served, DIID__IMrsUPnPDeviceFinderEvents));
  // The point's container is the finder itself.
  ComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(S_OK, point->GetConnectionPointContainer(back.Out()));
  ComPtr<ICpFinder> same;
  ASSERT_EQ(S_OK, back->QueryInterface(IID_ICpFinder, same.OutVoid()));
  // Both sides are compared as ICpFinder pointers, since two interfaces of one COM object may have
  // different addresses.
  EXPECT_EQ(finder, same.Get());
}

void AdviseRefusesWhatIsNoSink(ICpFinder* finder) {
  ComPtr<IConnectionPoint> point = EventsPoint(finder);
  ASSERT_TRUE(point);
  ComPtr<EventsSink> sink = EventsSink::Create();
  ComPtr<PlainObject> plain = PlainObject::Create();
  DWORD cookie = 5;
  EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
  EXPECT_EQ(E_POINTER, point->Advise(sink.Get(), nullptr));
  // Preset to a non-zero value, so that the zero expected below proves that the refusing Advise
  // wrote the cookie.
  cookie = 5;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, point->Advise(plain.Get(), &cookie));
  EXPECT_EQ(0u, cookie);
  // One reference is the test's own ComPtr; a count of 2 would mean that a refused Advise had kept
  // the object.
  EXPECT_EQ(1u, sink->RefCount());
  EXPECT_EQ(1u, plain->RefCount());
}

// Each sink is held by one reference while it is advised, and given back by
// Unadvise; a cookie is non-zero, different at each Advise, and good for one Unadvise.
void AdviseHoldsEachSinkUntilUnadvise(ICpFinder* finder) {
  ComPtr<IConnectionPoint> point = EventsPoint(finder);
  ASSERT_TRUE(point);
  ComPtr<EventsSink> events = EventsSink::Create();
  ComPtr<DispatchSink> dispatch = DispatchSink::Create();
  DWORD first = 0;
  DWORD second = 0;
  ASSERT_EQ(S_OK, point->Advise(events.Get(), &first));
  // This sink does not answer the events interface, so Advise must fall back to IDispatch to
  // accept it.
  ASSERT_EQ(S_OK, point->Advise(dispatch.Get(), &second));
  EXPECT_NE(0u, first);
  EXPECT_NE(0u, second);
  EXPECT_NE(first, second);
  // Two references: the test's ComPtr and the one taken by Advise.
  EXPECT_EQ(2u, events->RefCount());
  EXPECT_EQ(2u, dispatch->RefCount());

  // One above the larger cookie matches neither sink: cookies 1 and 2 give 3. The refusal must
  // leave both sinks advised.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(std::max(first, second) + 1));
  EXPECT_EQ(S_OK, point->Unadvise(first));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(first));
  EXPECT_EQ(1u, events->RefCount());
  // Removing the first sink must not disturb the second, which is still held.
  EXPECT_EQ(2u, dispatch->RefCount());
  EXPECT_EQ(S_OK, point->Unadvise(second));
  EXPECT_EQ(1u, dispatch->RefCount());
}

void HandsOutTwoHeaderSetsEachAlwaysTheSame(ICpFinder* finder) {
  ComPtr<ICpHeaderSet> a;
  ComPtr<ICpHeaderSet> b;
  ComPtr<ICpHeaderSet> again;
  ASSERT_EQ(S_OK, finder->GetHeaderSetA(a.Out()));
  ASSERT_EQ(S_OK, finder->GetHeaderSetB(b.Out()));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  // Identity is compared, not content: A and B must be separate objects, and asking again must
  // return the same one.
  EXPECT_NE(a.Get(), b.Get());
  ASSERT_EQ(S_OK, finder->GetHeaderSetA(again.Out()));
  EXPECT_EQ(a.Get(), again.Get());
  ASSERT_EQ(S_OK, finder->GetHeaderSetB(again.Out()));
  EXPECT_EQ(b.Get(), again.Get());
}

// A finder hands out only the devices it knows; what it answers for others is its
// own (the fake's is scripted), but never a device.
void HandsOutNoDeviceItDoesNotKnow(ICpFinder* finder) {
  BStr udn(L"uuid:00000000-0000-4000-8000-00000000dead");
  ComPtr<ICpDevice> device;
  EXPECT_TRUE(FAILED(finder->LookupDevice(udn.Get(), device.Out())));
  EXPECT_FALSE(device);
}

// One row of the table: `name` becomes the trace shown with a failure, and `check` receives a
// finder it may change freely. A new check runs once it has a row in kCases.
struct ContractCase {
  const char* name;
  void (*check)(ICpFinder* finder);
};

const ContractCase kCases[] = {
    {"interfaces", AnswersItsInterfacesAndNoOthers},
    {"connection point", ServesTheEventsConnectionPointAlone},
    {"advise refuses", AdviseRefusesWhatIsNoSink},
    {"advise holds", AdviseHoldsEachSinkUntilUnadvise},
    {"header sets", HandsOutTwoHeaderSetsEachAlwaysTheSame},
    {"unknown device", HandsOutNoDeviceItDoesNotKnow},
};

// The device counterpart of the finder's interface check. Each side must refuse the other's main
// interface: a finder is no ICpDevice and a device no ICpFinder.
void DeviceAnswersItsInterfacesAndNoOthers(ICpDevice* device) {
  ComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, device->QueryInterface(IID_IUnknown, object.OutVoid()));
  EXPECT_EQ(S_OK, device->QueryInterface(IID_IDispatch, object.OutVoid()));
  EXPECT_EQ(S_OK, device->QueryInterface(IID_ICpDevice, object.OutVoid()));
  EXPECT_EQ(E_NOINTERFACE, device->QueryInterface(IID_ICpFinder, object.OutVoid()));
  EXPECT_FALSE(object);
  EXPECT_EQ(E_POINTER, device->QueryInterface(IID_IUnknown, nullptr));
}

// `List` is ICpDeviceList or ICpServiceList, of `Item`s.
template <typename List, typename Item>
void ExpectListContract(List* list, LONG expected) {
  // The list pointer is borrowed; the caller's ComPtr must keep it alive throughout the checks.
  ASSERT_NE(nullptr, list);
  // Starts at -1, which no list should report, so a GetCount that succeeds without writing is
  // noticed.
  LONG count = -1;
  ASSERT_EQ(S_OK, list->GetCount(&count));
  EXPECT_EQ(expected, count);
  EXPECT_EQ(E_POINTER, list->GetCount(nullptr));
  // Runs to the reported count, not the expected one, so a wrong count still has its items
  // checked.
  for (LONG index = 0; index < count; ++index) {
    SCOPED_TRACE(index);
    ComPtr<Item> item;
    ComPtr<Item> again;
    ASSERT_EQ(S_OK, list->GetAt(Variant::FromLong(index).Get(), item.Out()));
    EXPECT_TRUE(item);
    ASSERT_EQ(S_OK, list->GetAt(Variant::FromLong(index).Get(), again.Out()));
    // Both references are held during the comparison, so equal addresses cannot come from a freed
    // item whose memory was reused.
    EXPECT_EQ(item.Get(), again.Get());
  }
  ComPtr<Item> item;
  // The count is the first index past the end: with 3 items, 0 to 2 are valid and 3 is refused. In
  // an empty list this already refuses index 0.
  EXPECT_EQ(E_INVALIDARG, list->GetAt(Variant::FromLong(count).Get(), item.Out()));
  EXPECT_FALSE(item);
  EXPECT_EQ(E_INVALIDARG, list->GetAt(Variant::FromLong(-1).Get(), item.Out()));
  EXPECT_FALSE(item);
  // The text would name a valid index if it were converted, so the expected error shows that GetAt
  // does not coerce types.
  EXPECT_EQ(DISP_E_TYPEMISMATCH, list->GetAt(Variant::FromText(L"0").Get(), item.Out()));
  EXPECT_FALSE(item);
  // Holds for an empty list too, where index 0 is out of range, so the null out-value has to be
  // tested before the index.
  EXPECT_EQ(E_POINTER, list->GetAt(Variant::FromLong(0).Get(), nullptr));
}

}  // namespace

// Each group of checks sits in its own block so that its trace ends with it. A failure inside a
// helper does not stop the later groups, but a failed ASSERT in this function does.
void ExpectDeviceContract(ICpDevice* device, const std::wstring& udn, LONG embedded,
                          LONG services) {
  ASSERT_NE(nullptr, device);
  {
    SCOPED_TRACE("device interfaces");
    DeviceAnswersItsInterfacesAndNoOthers(device);
  }
  BStr text;
  ASSERT_EQ(S_OK, device->GetUdn(text.Out()));
  EXPECT_EQ(udn, text.ToString());
  EXPECT_EQ(E_POINTER, device->GetUdn(nullptr));
  {
    SCOPED_TRACE("embedded devices");
    ComPtr<ICpDeviceList> devices;
    ASSERT_EQ(S_OK, device->GetEmbeddedDevices(devices.Out()));
    // Embedded devices are checked only as list items; there is no descent into their own lists,
    // so `embedded` counts the direct level.
    ExpectListContract<ICpDeviceList, ICpDevice>(devices.Get(), embedded);
  }
  {
    SCOPED_TRACE("services");
    ComPtr<ICpServiceList> list;
    ASSERT_EQ(S_OK, device->GetServiceList(list.Out()));
    ExpectListContract<ICpServiceList, ICpService>(list.Get(), services);
  }
}

// A failed check ends only its own case and the loop goes on. A factory that returns null ends the
// whole run, because that ASSERT is in this function.
void ExpectFinderContract(const std::function<ComPtr<ICpFinder>()>& newFinder) {
  for (const ContractCase& contractCase : kCases) {
    SCOPED_TRACE(contractCase.name);
    ComPtr<ICpFinder> finder = newFinder();
    ASSERT_TRUE(finder);
    contractCase.check(finder.Get());
  }
}
