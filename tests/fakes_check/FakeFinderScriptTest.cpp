/*
 * Uses the fake finder as both script and recorder: a test adds devices or scripts results, makes
 * the finder calls and reads back their order, arguments and results. Calls from different threads
 * share one log, while call numbers for scripted failures are counted per operation. The header
 * sets belong to the finder and keep scripts and records of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "tests/fakes/FakeDevice.h"
#include "tests/fakes/FakeFinder.h"
#include "tests/fakes_check/FakesCheckTest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class FakeFinderScriptTest : public FakesCheckTest {};

TEST_F(FakeFinderScriptTest, RecordsEveryCallWithItsArgumentsInOrder) {
  ComPtr<FakeFinder> finder = FakeFinder::Create();
  ComPtr<FakeDevice> device = FakeDevice::MediaServer(L"uuid:1");
  finder->AddDevice(device);
  ComPtr<ICpDevice> found;
  ComPtr<ICpHeaderSet> headers;

  finder->SetTimeout(3000);
  finder->BeginSearch(BStr(L"upnp:rootdevice").Get());
  // Joined before the next call, so its entry is certain to be the third, at index 2 below.
  std::thread([&finder] { finder->SearchAgain(); }).join();
  EXPECT_EQ(finder->LookupDevice(BStr(L"uuid:1").Get(), found.Out()), S_OK);
  EXPECT_EQ(found.Get(), static_cast<ICpDevice*>(device.Get()));
  EXPECT_EQ(finder->LookupDevice(nullptr, found.Out()), E_FAIL);
  // found held the device from the lookup before; a failed lookup leaves it null.
  EXPECT_FALSE(found);
  // The URL is the one that a MediaServer with this UDN gives as its description URL, so the fetch
  // finds the device added above.
  EXPECT_EQ(finder->FetchDevice(BStr(L"http://192.0.2.1:8200/uuid:1.xml").Get(), found.Out()),
            S_OK);
  finder->GetHeaderSetB(headers.Out());
  finder->GetHeaderSetA(headers.Out());
  finder->EndSearch();

  EXPECT_THAT(finder->Log(),
              ElementsAre(L"SetTimeout(3000)", L"BeginSearch(upnp:rootdevice)", L"SearchAgain",
                          L"LookupDevice(uuid:1)", L"LookupDevice(<null>)",
                          L"FetchDevice(http://192.0.2.1:8200/uuid:1.xml)", L"GetHeaderSetB",
                          L"GetHeaderSetA", L"EndSearch"));
  std::vector<FakeFinder::Call> calls = finder->Calls();
  // The calls stand in the same order as the log: index 2 is SearchAgain from the other thread,
  // index 4 the lookup with a null UDN.
  EXPECT_NE(calls[2].thread, std::this_thread::get_id());
  // A null argument is kept as no value, which tells it apart from an empty text.
  EXPECT_FALSE(calls[4].text.has_value());
  EXPECT_EQ(calls[4].result, E_FAIL);
  // headers was filled last by GetHeaderSetA, and it is the finder's own object, not a copy.
  EXPECT_EQ(headers.Get(), static_cast<ICpHeaderSet*>(&finder->HeaderSetA()));
  EXPECT_EQ(finder->CallCount(FakeFinder::Op::kLookupDevice), 2);
}

TEST_F(FakeFinderScriptTest, OperationsFailOrAnswerNullAsScripted) {
  ComPtr<FakeFinder> finder = FakeFinder::Create();
  finder->AddDevice(FakeDevice::MediaServer(L"uuid:1"));
  // Makes the lookup of this UDN succeed without a device, which a client has to tell apart from a
  // failure.
  finder->ScriptLookup(L"uuid:none", nullptr);
  BStr udn(L"uuid:1");
  ComPtr<ICpDevice> device;
  ComPtr<ICpHeaderSet> headers;

  // Strikes the second lookup only; the third one below is answered again.
  finder->FailNth(FakeFinder::Op::kLookupDevice, 2, E_OUTOFMEMORY);
  EXPECT_EQ(finder->LookupDevice(udn.Get(), device.Out()), S_OK);
  EXPECT_EQ(finder->LookupDevice(udn.Get(), device.Out()), E_OUTOFMEMORY);
  EXPECT_FALSE(device);
  EXPECT_EQ(finder->LookupDevice(BStr(L"uuid:none").Get(), device.Out()), S_OK);
  EXPECT_FALSE(device);
  // Changes the answer for devices the finder does not know: the fetch of an unknown URL now gives
  // S_OK and a null device.
  finder->SetMissingDeviceResult(S_OK);
  EXPECT_EQ(finder->FetchDevice(BStr(L"http://elsewhere/").Get(), device.Out()), S_OK);
  EXPECT_FALSE(device);

  finder->ReturnNull(FakeFinder::Op::kGetHeaderSetA).Fail(FakeFinder::Op::kGetHeaderSetB, E_FAIL);
  EXPECT_EQ(finder->GetHeaderSetA(headers.Out()), S_OK);
  EXPECT_FALSE(headers);
  EXPECT_EQ(finder->GetHeaderSetB(headers.Out()), E_FAIL);
  EXPECT_FALSE(headers);
  // Restore lifts the failure scripted just above, so the same call hands out the header set
  // again.
  finder->Restore(FakeFinder::Op::kGetHeaderSetB).Fail(FakeFinder::Op::kBeginSearch, E_ABORT);
  EXPECT_EQ(finder->GetHeaderSetB(headers.Out()), S_OK);
  EXPECT_TRUE(headers);
  EXPECT_EQ(finder->BeginSearch(nullptr), E_ABORT);
  EXPECT_EQ(finder->Calls(FakeFinder::Op::kBeginSearch)[0].result, E_ABORT);
}

TEST_F(FakeFinderScriptTest, HeaderSetsRecordHeadersAndFailTheNthCall) {
  ComPtr<FakeFinder> finder = FakeFinder::Create();
  // A reference to an object the finder owns, so finder has to outlive it.
  FakeHeaderSet& b = finder->HeaderSetB();
  // Counts the SetHeader calls on this header set: X-Two is the second and is refused, and the
  // third goes through.
  b.FailNth(2, E_OUTOFMEMORY);

  EXPECT_EQ(b.SetHeader(BStr(L"X-One").Get(), BStr(L"1").Get()), S_OK);
  EXPECT_EQ(b.SetHeader(BStr(L"X-Two").Get(), BStr(L"2").Get()), E_OUTOFMEMORY);
  EXPECT_EQ(b.SetHeader(BStr(L"X-One").Get(), nullptr), S_OK);

  // One entry is left. The refused X-Two was not stored, and the second X-One replaced "1" with an
  // empty text for its null value.
  EXPECT_THAT(b.Headers(), ElementsAre(Pair(L"X-One", L"")));
  EXPECT_EQ(b.Header(L"X-Two"), std::nullopt);
  std::vector<FakeHeaderSet::Call> calls = b.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].name, L"X-Two");
  EXPECT_EQ(calls[1].result, E_OUTOFMEMORY);
  // The record keeps what the stored headers lose: the value passed was null, not empty.
  EXPECT_FALSE(calls[2].value.has_value());
  EXPECT_EQ(finder->HeaderSetA().CallCount(), 0);
}

}  // namespace
