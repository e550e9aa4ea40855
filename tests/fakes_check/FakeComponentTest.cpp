/*
 * Checks the fake component through the same COM calls a client makes: registration and creation,
 * scripted creation failures, identity and reference counts, and what outlives what. Most tests
 * compare two views of one finder, the pointer from CoCreateInstance and the object from
 * component.Finder(n). The lifetime tests note LiveCount() first and compare against it, so
 * objects alive elsewhere do not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "tests/fakes/FakeComponent.h"
#include "tests/fakes/FakeDevice.h"
#include "tests/fakes_check/FakesCheckTest.h"
#include "tests/fakes_check/RecordingSink.h"

namespace {

class FakeComponentTest : public FakesCheckTest {
 protected:
  static HRESULT CreateFinder(ComPtr<ICpFinder>* finder) {
    return CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder, finder->OutVoid());
  }
};

TEST_F(FakeComponentTest, CoCreateInstanceHandsOutTheFindersInLine) {
  FakeComponent component;
  // Asking for a finder before any creation makes the very object that the first creation will
  // hand out.
  FakeFinder& first = component.Finder(0);
  first.SetTimeout(1);  // scripted before it is created: seen through the library's pointer

  ComPtr<ICpFinder> a;
  ComPtr<ICpFinder> b;
  ASSERT_EQ(CreateFinder(&a), S_OK);
  ASSERT_EQ(CreateFinder(&b), S_OK);

  EXPECT_EQ(a.Get(), static_cast<ICpFinder*>(&first));
  EXPECT_EQ(b.Get(), static_cast<ICpFinder*>(&component.Finder(1)));
  EXPECT_EQ(component.FindersCreated(), 2u);
  EXPECT_EQ(component.CreationAttempts(), 2);
  EXPECT_TRUE(component.WaitForFinders(2, std::chrono::milliseconds(0)));
}

TEST_F(FakeComponentTest, RegistrationEndsWithTheComponent) {
  { FakeComponent component; }
  ComPtr<ICpFinder> finder;
  EXPECT_EQ(CreateFinder(&finder), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(finder);
}

TEST_F(FakeComponentTest, CreationFailsAsScripted) {
  FakeComponent component;
  // Only the second attempt fails, and it uses up no finder, so the third attempt gets Finder(1)
  // and not Finder(2).
  component.FailNthCreation(2, E_OUTOFMEMORY);
  ComPtr<ICpFinder> finder;

  EXPECT_EQ(CreateFinder(&finder), S_OK);
  EXPECT_EQ(CreateFinder(&finder), E_OUTOFMEMORY);
  // The pointer held the first finder before this call; a failed creation leaves it empty.
  EXPECT_FALSE(finder);
  EXPECT_EQ(CreateFinder(&finder), S_OK);
  EXPECT_EQ(finder.Get(), static_cast<ICpFinder*>(&component.Finder(1)));

  // Unlike the failure of one numbered creation, this one lasts until RestoreCreation.
  component.FailCreation(E_ACCESSDENIED);
  EXPECT_EQ(CreateFinder(&finder), E_ACCESSDENIED);
  component.RestoreCreation();
  EXPECT_EQ(CreateFinder(&finder), S_OK);
  // The five attempts are success, out of memory, success, access denied, success: three finders.
  EXPECT_EQ(component.CreationAttempts(), 5);
  EXPECT_EQ(component.FindersCreated(), 3u);
}

TEST_F(FakeComponentTest, AggregationAndUnknownInterfacesAreRefused) {
  FakeComponent component;
  ComPtr<IUnknown> object;
  ComPtr<ICpFinder> outer;
  ASSERT_EQ(CreateFinder(&outer), S_OK);
  EXPECT_EQ(
      CoCreateInstance(CLSID_CpFinder, outer.Get(), CLSCTX_ALL, IID_ICpFinder, object.OutVoid()),
      CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpDevice, object.OutVoid()),
            E_NOINTERFACE);
  EXPECT_FALSE(object);
  // Only the creation of outer counts; neither refused request made a finder.
  EXPECT_EQ(component.FindersCreated(), 1u);
}

TEST_F(FakeComponentTest, ForEachFinderScriptsFindersNotYetHandedOut) {
  FakeComponent component;
  ComPtr<ICpFinder> finder;
  ASSERT_EQ(CreateFinder(&finder), S_OK);
  // Brings the second finder into being without handing it out, so the script meets three cases:
  // finder 0 is handed out and spared, finder 1 exists and is scripted, and finder 2 is made later
  // and scripted too.
  component.Finder(1);
  component.ForEachFinder([](FakeFinder& f) { f.Fail(FakeFinder::Op::kSetTimeout, E_FAIL); });

  EXPECT_EQ(component.Finder(0).SetTimeout(1), S_OK);
  EXPECT_EQ(component.Finder(1).SetTimeout(1), E_FAIL);
  EXPECT_EQ(component.Finder(2).SetTimeout(1), E_FAIL);
}

TEST_F(FakeComponentTest, QueryInterfaceFollowsTheComRules) {
  ComPtr<FakeDevice> device = FakeDevice::Create();
  ComPtr<IUnknown> unknown;
  ComPtr<IUnknown> again;
  ComPtr<IUnknown> other;

  EXPECT_EQ(device->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
  EXPECT_EQ(device->QueryInterface(IID_ICpService, other.OutVoid()), E_NOINTERFACE);
  EXPECT_FALSE(other);
  ASSERT_EQ(device->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
  ASSERT_EQ(device->QueryInterface(IID_ICpDevice, again.OutVoid()), S_OK);
  ComPtr<IDispatch> dispatch;
  EXPECT_EQ(device.As(IID_IDispatch, &dispatch), S_OK);
  // COM requires one IUnknown pointer per object, whichever interface was asked for.
  EXPECT_EQ(unknown.Get(), again.Get());
  // The four are device, unknown, again and dispatch; the two refused queries added none.
  EXPECT_EQ(device->RefCount(), 4u);

  UINT count = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            E_NOTIMPL);
}

TEST_F(FakeComponentTest, LiveCountShowsAReferenceLeftBehind) {
  long start = FakeObject::LiveCount();
  // A raw pointer, so that leaving the block does not release the device.
  ICpDevice* leaked = nullptr;
  {
    FakeComponent component;
    component.Finder(0).AddDevice(FakeDevice::MediaServer(L"uuid:1"));
    ComPtr<ICpFinder> finder;
    ASSERT_EQ(CreateFinder(&finder), S_OK);
    ASSERT_EQ(finder->LookupDevice(BStr(L"uuid:1").Get(), &leaked), S_OK);
  }
  // The device, its lists, service, action result, network info and detail.
  EXPECT_EQ(FakeObject::LiveCount(), start + 7);
  // Dropping this one reference frees all seven objects, since the device held the last references
  // to the other six.
  leaked->Release();
  EXPECT_EQ(FakeObject::LiveCount(), start);
}

TEST_F(FakeComponentTest, AFinderReleasedByItsClientsStaysReadableAndCatchesLateCalls) {
  FakeComponent component;
  FakeFinder& kept = component.Finder(0);
  ComPtr<RecordingSink> sink = RecordingSink::Create();
  ICpFinder* finder = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder,
                             reinterpret_cast<void**>(&finder)),
            S_OK);
  {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    ASSERT_EQ(finder->QueryInterface(IID_IConnectionPointContainer, container.OutVoid()), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point.Out()), S_OK);
    ASSERT_EQ(point->Advise(sink.Get(), &cookie), S_OK);
  }
  finder->EndSearch();
  EXPECT_FALSE(kept.Released());

  finder->Release();
  // A wait of zero suffices because the release has already happened on this thread.
  EXPECT_TRUE(kept.WaitUntilReleased(std::chrono::milliseconds(0)));
  EXPECT_EQ(kept.ConnectionCount(), 0u);
  // Only the test's own reference is left: the finder dropped its connection although Unadvise was
  // not called.
  EXPECT_EQ(sink->RefCount(), 1u);
  EXPECT_EQ(kept.CallsAfterRelease(), 0);
  // This works only because the component keeps the finder alive after its clients let go.
  finder->SearchAgain();  // through the pointer the client no longer owns
  EXPECT_EQ(kept.CallsAfterRelease(), 1);
  EXPECT_TRUE(kept.Calls().back().afterRelease);
}

TEST_F(FakeComponentTest, AFinderStillReferencedOutlivesTheComponent) {
  long start = FakeObject::LiveCount();
  ComPtr<ICpFinder> leaked;
  {
    FakeComponent component;
    ASSERT_EQ(CreateFinder(&leaked), S_OK);
  }
  // The client's reference alone keeps the finder working once the component is gone.
  EXPECT_EQ(leaked->SetTimeout(5), S_OK);
  EXPECT_EQ(FakeObject::LiveCount(), start + 3);  // the finder and its header sets
  leaked.Reset();
  EXPECT_EQ(FakeObject::LiveCount(), start);
}

TEST_F(FakeComponentTest, CreationFromManyThreadsHandsOutEachFinderOnce) {
  FakeComponent component;
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<ICpFinder*> created(8, nullptr);
  for (size_t i = 0; i < created.size(); ++i) {
    threads.emplace_back([&created, i] {
      // COM is initialised per thread, so each one does so before it creates anything.
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder,
                       reinterpret_cast<void**>(&created[i]));
      CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<ICpFinder*> distinct(created.begin(), created.end());
  EXPECT_EQ(distinct.size(), created.size());
  // Needed beside the size check: one failed creation would leave seven finders and one null,
  // which are still eight distinct values.
  EXPECT_EQ(distinct.count(nullptr), 0u);
  // The raw pointers own their references, so they are released by hand.
  for (ICpFinder* finder : created) {
    if (finder != nullptr) finder->Release();
  }
}

}  // namespace
