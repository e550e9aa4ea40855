/*
 * Drives the finder through its COM interfaces and checks the results it promises: the order of
 * search calls, device lookup, header and timeout validation, and several finders at once. Each
 * test gets a harness of its own, so no search state carries over. Behaviour shared with the fake
 * finder is checked by common contract functions, which receive either a factory for finders or a
 * device that a real search has found.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "platform/Variant.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/fakes/FinderContract.h"
#include "tests/support/peers/Peers.h"

namespace {

class FinderTest : public testing::Test {
 protected:
  void SetUp() override { harness_ = std::make_unique<FinderHarness>(); }
  ICpFinder* Finder() { return harness_->Finder(); }

  std::unique_ptr<FinderHarness> harness_;
};

TEST_F(FinderTest, SearchOperationsKeepTheirOrder) {
  BStr target(L"upnp:rootdevice");
  BStr empty(L"");
  // Without a running search SearchAgain is refused, but EndSearch succeeds and may be repeated.
  // The rejected BeginSearch calls start nothing, as the next valid one still returns S_OK. A
  // second BeginSearch needs an EndSearch in between.
  EXPECT_EQ(E_UNEXPECTED, Finder()->SearchAgain());
  EXPECT_EQ(S_OK, Finder()->EndSearch());
  EXPECT_EQ(E_INVALIDARG, Finder()->BeginSearch(nullptr));
  EXPECT_EQ(E_INVALIDARG, Finder()->BeginSearch(empty.Get()));
  EXPECT_EQ(S_OK, Finder()->BeginSearch(target.Get()));
  EXPECT_EQ(E_UNEXPECTED, Finder()->BeginSearch(target.Get()));
  EXPECT_EQ(S_OK, Finder()->SearchAgain());
  EXPECT_EQ(S_OK, Finder()->EndSearch());
  EXPECT_EQ(S_OK, Finder()->EndSearch());
  EXPECT_EQ(S_OK, Finder()->BeginSearch(target.Get()));
}

TEST_F(FinderTest, LookupKnowsOnlyDevicesOfTheRunningSearch) {
  BStr udn(L"uuid:00000000-0000-4000-8000-00000000dead");
  ComPtr<ICpDevice> device;
  // No search has been started here, so a well-formed UDN is as unknown as a null one. Only a null
  // out pointer is reported as a bad argument, with E_POINTER.
  EXPECT_EQ(CP_E_DEVICE_NOT_FOUND, Finder()->LookupDevice(udn.Get(), device.Out()));
  EXPECT_FALSE(device);
  EXPECT_EQ(CP_E_DEVICE_NOT_FOUND, Finder()->LookupDevice(nullptr, device.Out()));
  EXPECT_EQ(E_POINTER, Finder()->LookupDevice(udn.Get(), nullptr));
}

// The interfaces, the connection point, Advise and Unadvise, and the header sets, as
// the fake finder of the unit tests answers them too.
TEST_F(FinderTest, FollowsTheFinderContract) {
  ExpectFinderContract([this] { return harness_->CreateFinder(); });
}

// A root with an embedded device, as the search hands them out; the fake's devices
// follow the same contract (tests/fakes_check).
TEST_F(FinderTest, HandsOutDevicesThatFollowTheDeviceContract) {
  SimulatedDevice inner;
  inner.udn = "uuid:5e000000-0000-4000-8000-0000000c0002";
  SimulatedDevice root;
  root.type = "MediaRenderer:1";
  root.udn = "uuid:5e000000-0000-4000-8000-0000000c0001";
  root.services = {"AVTransport:1"};
  root.embedded = {inner};
  DeviceSimulator simulator({root});
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, Finder()->BeginSearch(target.Get()));
  const std::wstring udn(root.udn.begin(), root.udn.end());
  ASSERT_TRUE(harness_->Events().WaitFor(DISPID_CpDeviceAppeared, udn, std::chrono::seconds(30)));
  ComPtr<ICpDevice> device;
  // Lookup comes after the event, since the device is known only once the search has found it.
  ASSERT_EQ(S_OK, Finder()->LookupDevice(BStr(udn).Get(), device.Out()));
  // AVTransport and the ConnectionManager every simulated device has.
  ExpectDeviceContract(device.Get(), udn, 1, 2);

  ComPtr<ICpDeviceList> embedded;
  ASSERT_EQ(S_OK, device->GetEmbeddedDevices(embedded.Out()));
  ComPtr<ICpDevice> child;
  ASSERT_EQ(S_OK, embedded->GetAt(Variant::FromLong(0).Get(), child.Out()));
  // `inner` was given no services or embedded devices of its own, which leaves 0 children and 1
  // service, the ConnectionManager.
  ExpectDeviceContract(child.Get(), std::wstring(inner.udn.begin(), inner.udn.end()), 0, 1);
}

TEST_F(FinderTest, HeaderSetsRefuseHeaderInjection) {
  ComPtr<ICpHeaderSet> sets[2];
  ASSERT_EQ(S_OK, Finder()->GetHeaderSetA(sets[0].Out()));
  ASSERT_EQ(S_OK, Finder()->GetHeaderSetB(sets[1].Out()));

  BStr name(L"X-AV-Client-Info");
  BStr good(L"av=5.0;hn=\"abc\";");
  // Both sets must apply the same checks. A lone CR or LF is refused as well as the pair, because
  // either could end the header line early and let the rest pass as another header.
  for (const ComPtr<ICpHeaderSet>& set : sets) {
    for (const wchar_t* value :
         {L"av=5.0;\r\nX-Evil: 1", L"av=5.0;\nX-Evil: 1", L"av=5.0;\r", L"\n"}) {
      BStr bad(value);
      EXPECT_EQ(E_INVALIDARG, set->SetHeader(name.Get(), bad.Get()));
    }
    BStr badName(L"X-AV\r\nX-Evil");
    EXPECT_EQ(E_INVALIDARG, set->SetHeader(badName.Get(), good.Get()));
    EXPECT_EQ(E_INVALIDARG, set->SetHeader(nullptr, good.Get()));
    // The explicit length of 3 keeps the NUL inside the string; measured as a terminated string,
    // the text would end after "a" and the case would test nothing.
    BStr embeddedNul = BStr::Adopt(SysAllocStringLen(L"a\0b", 3));
    EXPECT_EQ(E_INVALIDARG, set->SetHeader(name.Get(), embeddedNul.Get()));
    EXPECT_EQ(S_OK, set->SetHeader(name.Get(), good.Get()));
    // A null value is the empty text.
    EXPECT_EQ(S_OK, set->SetHeader(name.Get(), nullptr));
  }
}

TEST_F(FinderTest, TimeOutMustBePositive) {
  EXPECT_EQ(E_INVALIDARG, Finder()->SetTimeout(0));
  EXPECT_EQ(E_INVALIDARG, Finder()->SetTimeout(-5));
  EXPECT_EQ(S_OK, Finder()->SetTimeout(1));
  // The largest positive 32-bit value, so there is no upper limit below it.
  EXPECT_EQ(S_OK, Finder()->SetTimeout(0x7FFFFFFF));
}

TEST_F(FinderTest, ManyFindersLiveSideBySide) {
  std::vector<ComPtr<ICpFinder>> finders;
  for (int i = 0; i < 8; ++i) finders.push_back(harness_->CreateFinder());
  BStr target(L"upnp:rootdevice");
  for (const ComPtr<ICpFinder>& finder : finders)
    EXPECT_EQ(S_OK, finder->BeginSearch(target.Get()));
  // Releases the eight finders while their searches still run, without EndSearch. The harness's
  // own finder must still be able to start a search afterwards.
  finders.clear();
  EXPECT_EQ(S_OK, Finder()->BeginSearch(target.Get()));
}

}  // namespace
