#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/Variant.h"
#include "tests/fakes/FakeDevice.h"
#include "tests/fakes/FakeErrorInfo.h"
#include "tests/fakes/FakeFinder.h"
#include "tests/fakes_check/FakesCheckTest.h"
#include "tests/support/fakes/FinderContract.h"

namespace {

class FakeDeviceTest : public FakesCheckTest {};

struct TextGetterCase {
  FakeDevice::Op op;
  // The calling convention is part of the pointer's type, so it has to match that of the getters
  // for the table to compile.
  HRESULT (STDMETHODCALLTYPE FakeDevice::*getter)(BSTR*);
  const wchar_t* value;  // as FakeDevice::MediaServer(L"uuid:1") sets it
};

TEST_F(FakeDeviceTest, TextGettersAnswerFailOrAnswerNullAsScripted) {
  const TextGetterCase cases[] = {
      {FakeDevice::Op::kGetUdn, &FakeDevice::GetUdn, L"uuid:1"},
      {FakeDevice::Op::kGetFriendlyName, &FakeDevice::GetFriendlyName, L"Fake Media Server"},
      {FakeDevice::Op::kGetDeviceType, &FakeDevice::GetDeviceType,
       L"urn:schemas-upnp-org:device:MediaServer:1"},
      {FakeDevice::Op::kGetProductName, &FakeDevice::GetProductName, L"Fake Product"},
      {FakeDevice::Op::kGetDescriptionUrl, &FakeDevice::GetDescriptionUrl,
       L"http://192.0.2.1:8200/uuid:1.xml"},
  };
  for (const TextGetterCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    // A device of its own for each row, so the call counts start from zero and no script carries
    // over from the row before.
    ComPtr<FakeDevice> device = FakeDevice::MediaServer(L"uuid:1");
    BStr text;
    EXPECT_EQ((device.Get()->*c.getter)(text.Out()), S_OK);
    EXPECT_EQ(TextOf(text), c.value);
    // The call above was number 1, so the script strikes on the very next one.
    device->FailNth(c.op, 2, E_FAIL);
    EXPECT_EQ((device.Get()->*c.getter)(text.Out()), E_FAIL);
    // The text still held the value from call 1; null here shows that nothing stale survives a
    // failure.
    EXPECT_TRUE(text.IsNull());
    device->ReturnNull(c.op);
    EXPECT_EQ((device.Get()->*c.getter)(text.Out()), S_OK);
    EXPECT_TRUE(text.IsNull());
    // A null out-pointer is refused, yet it counts as a call: the value, E_FAIL, the null text and
    // E_POINTER make four.
    EXPECT_EQ((device.Get()->*c.getter)(nullptr), E_POINTER);
    EXPECT_EQ(device->CallCount(c.op), 4);
  }
}

TEST_F(FakeDeviceTest, ObjectsAndFlagsAnswerAsSet) {
  ComPtr<FakeDevice> device = FakeDevice::Create();
  ComPtr<ICpNetworkInfo> info;
  ComPtr<ICpDeviceDetail> detail;
  // Starts as VARIANT_TRUE, so that the VARIANT_FALSE expected below can only come from the call.
  VARIANT_BOOL flag = VARIANT_TRUE;
  BStr text;

  // What was not set on a bare device is answered with S_OK and a null object, a null text or
  // VARIANT_FALSE, not with a failure.
  EXPECT_EQ(device->GetNetworkInfo(info.Out()), S_OK);
  EXPECT_FALSE(info);
  EXPECT_EQ(device->GetUdn(text.Out()), S_OK);
  EXPECT_TRUE(text.IsNull());
  EXPECT_EQ(device->GetFlagB(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);

  device->SetNetworkInfo(L"10.0.0.1", nullptr).SetDetailCode(L"10").SetFlagB(VARIANT_TRUE);
  // An ASSERT, since info is dereferenced on the next line.
  ASSERT_EQ(device->GetNetworkInfo(info.Out()), S_OK);
  EXPECT_EQ(info->GetIpAddress(text.Out()), S_OK);
  EXPECT_EQ(TextOf(text), L"10.0.0.1");
  EXPECT_EQ(info->GetMacAddress(text.Out()), S_OK);
  EXPECT_TRUE(text.IsNull());
  // Scripted after info was handed out and still seen through it: the device gives out its own
  // network object, not a snapshot.
  device->NetworkInfo()->Fail(FakeNetworkInfo::Op::kGetMacAddress, E_UNEXPECTED);
  EXPECT_EQ(info->GetMacAddress(text.Out()), E_UNEXPECTED);
  ASSERT_EQ(device->GetDeviceDetail(detail.Out()), S_OK);
  EXPECT_EQ(detail->GetDetailCode(text.Out()), S_OK);
  EXPECT_EQ(TextOf(text), L"10");
  EXPECT_EQ(device->GetFlagB(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  // A script wins over a value that was set. The flag is still VARIANT_TRUE and the detail still
  // exists, but the calls answer E_FAIL and null.
  device->Fail(FakeDevice::Op::kGetFlagB, E_FAIL).ReturnNull(FakeDevice::Op::kGetDeviceDetail);
  EXPECT_EQ(device->GetFlagB(&flag), E_FAIL);
  EXPECT_EQ(device->GetDeviceDetail(detail.Out()), S_OK);
  EXPECT_FALSE(detail);
}

// A root with an embedded device, as a finder hands them out; the component's devices
// follow the same contract (tests/controlpoint).
TEST_F(FakeDeviceTest, FollowsTheDeviceContract) {
  ComPtr<FakeDevice> root = FakeDevice::MediaRenderer(L"uuid:root");
  ComPtr<FakeDevice> inner = FakeDevice::MediaServer(L"uuid:inner");
  root->AddEmbeddedDevice(inner);
  ComPtr<FakeFinder> finder = FakeFinder::Create();
  finder->AddDevice(root);
  ComPtr<ICpDevice> device;
  ASSERT_EQ(finder->LookupDevice(BStr(L"uuid:root").Get(), device.Out()), S_OK);
  // The third argument follows the tree built above: 1 for the root, which holds one embedded
  // device, and 0 for inner, which holds none.
  ExpectDeviceContract(device.Get(), L"uuid:root", 1, 1);
  ExpectDeviceContract(inner.Get(), L"uuid:inner", 0, 1);
}

TEST_F(FakeDeviceTest, ListsAnswerVtI4IndicesAndFailPerIndex) {
  ComPtr<FakeDevice> root = FakeDevice::Typed(L"urn:x:device:Gateway:1", L"uuid:root");
  ComPtr<FakeDevice> first = FakeDevice::MediaServer(L"uuid:a");
  // A null entry keeps its place in the list: it is counted, and index 1 answers S_OK with no
  // device.
  root->AddEmbeddedDevice(first).AddEmbeddedDevice(ComPtr<FakeDevice>());
  root->AddEmbeddedDevice(FakeDevice::MediaRenderer(L"uuid:c"));
  // Bound to index 2, not to the second call, so the reads of 0 and 1 before it succeed.
  root->EmbeddedDevices().FailAt(2, E_OUTOFMEMORY);
  ComPtr<ICpDeviceList> list;
  ASSERT_EQ(root->GetEmbeddedDevices(list.Out()), S_OK);
  LONG count = 0;
  ComPtr<ICpDevice> child;

  EXPECT_EQ(list->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(list->GetAt(Variant::FromLong(0).Get(), child.Out()), S_OK);
  // The list answers the very object that was added. The cast gives both sides the same interface
  // type for the comparison.
  EXPECT_EQ(child.Get(), static_cast<ICpDevice*>(first.Get()));
  EXPECT_EQ(list->GetAt(Variant::FromLong(1).Get(), child.Out()), S_OK);
  EXPECT_FALSE(child);
  EXPECT_EQ(list->GetAt(Variant::FromLong(2).Get(), child.Out()), E_OUTOFMEMORY);
  EXPECT_FALSE(child);
  // Indices outside the list and of other types: FollowsTheDeviceContract.
  EXPECT_EQ(list->GetAt(Variant::FromLong(3).Get(), child.Out()), E_INVALIDARG);
  // The failing index 2 and the refused index 3 are recorded like the ones that were answered.
  EXPECT_THAT(root->EmbeddedDevices().IndicesAsked(), ::testing::ElementsAre(0, 1, 2, 3));

  // ReportCount changes only the number told, so 5 is answered for three entries. GetCount was
  // called once above, which makes the next call number 2 and the one after it the failing number
  // 3; that one also sets count back from 5 to 0.
  root->EmbeddedDevices().ReportCount(5).FailNth(FakeDeviceList::Op::kGetCount, 3, E_FAIL);
  EXPECT_EQ(list->GetCount(&count), S_OK);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(list->GetCount(&count), E_FAIL);
  EXPECT_EQ(count, 0);
}

struct ActionFailureCase {
  const char* name;
  FakeService::Outcome outcome;
  HRESULT result;
  HRESULT errorInfo;      // what GetErrorInfo answers afterwards
  HRESULT sourceResult;   // what the error object's GetSource answers
  const wchar_t* source;  // its text
};

TEST_F(FakeDeviceTest, FailedActionsSetTheCallingThreadsErrorObject) {
  const ActionFailureCase cases[] = {
      {"with source", FakeService::Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"404"),
       CP_E_HTTP_STATUS, S_OK, S_OK, L"404"},
      {"unreadable source", FakeService::Outcome::FailureWithUnreadableSource(CP_E_UPNP_FAULT),
       CP_E_UPNP_FAULT, S_OK, E_FAIL, L"<null>"},
      {"no error object", FakeService::Outcome::Failure(CP_E_UNREACHABLE), CP_E_UNREACHABLE,
       S_FALSE, S_OK, nullptr},
  };
  for (const ActionFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
    service->SetOutcome(c.outcome);
    // A stale error object, which the fake must replace or clear.
    SetErrorInfo(0, FakeErrorInfo::Create(S_OK).Get());
    ComPtr<ICpActionResult> result;

    // The temporary name and argument live until the end of the full expression, so their pointers
    // stay valid for the whole call.
    EXPECT_EQ(service->CallAction(BStr(L"GetProtocolInfo").Get(), Variant().Get(), result.Out()),
              c.result);
    EXPECT_FALSE(result);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Out()), c.errorInfo);
    // S_FALSE means that the thread has no error object. info is null then, and the row's last two
    // fields are not looked at.
    if (c.errorInfo != S_OK) continue;
    BStr source;
    EXPECT_EQ(info->GetSource(source.Out()), c.sourceResult);
    // An unreadable source leaves the BSTR null, which TextOf turns into the "<null>" of that row.
    EXPECT_EQ(TextOf(source), c.source);
  }
}

TEST_F(FakeDeviceTest, TheErrorObjectGoesToTheThreadThatCalled) {
  ComPtr<FakeService> service = FakeService::Create(L"urn:x:service:Y:1");
  service->SetOutcome(FakeService::Outcome::FailureWithSource(CP_E_UPNP_FAULT, L"710"));
  std::wstring seenThere;
  // Joined at once, so seenThere is written before it is read and the thread's references are gone
  // before the fixture counts live objects.
  std::thread([&] {
    ComPtr<ICpActionResult> result;
    service->CallAction(BStr(L"Act").Get(), Variant().Get(), result.Out());
    ComPtr<IErrorInfo> info;
    BStr source;
    // Read on the thread that made the call. Without an error object source stays null, and
    // seenThere becomes "<null>" and fails the comparison below.
    if (GetErrorInfo(0, info.Out()) == S_OK) info->GetSource(source.Out());
    seenThere = TextOf(source);
  }).join();

  ComPtr<IErrorInfo> info;
  EXPECT_EQ(GetErrorInfo(0, info.Out()), S_FALSE);
  EXPECT_EQ(seenThere, L"710");
}

TEST_F(FakeDeviceTest, ActionsAreRecordedAndAnswerQueuedOutcomesFirst) {
  ComPtr<FakeService> service = FakeService::ConnectionManager(L"s1,s2", nullptr);
  // A queued outcome serves one call. The first call takes E_FAIL, and the second falls back to
  // the service's own answer.
  service->QueueOutcome(FakeService::Outcome::Failure(E_FAIL));
  ComPtr<ICpActionResult> result;
  BStr name(L"GetProtocolInfo");

  EXPECT_EQ(service->CallAction(name.Get(), Variant().Get(), result.Out()), E_FAIL);
  ASSERT_EQ(service->CallAction(name.Get(), Variant::FromLong(1).Get(), result.Out()), S_OK);
  service->SetTimeout(3000);

  Variant value;
  EXPECT_EQ(result->GetOutArgument(Variant::FromText(L"Source").Get(), value.Out()), S_OK);
  // bstrVal has a meaning only for VT_BSTR, hence the ASSERT before it is read.
  ASSERT_EQ(value.Type(), VT_BSTR);
  EXPECT_STREQ(value.Get().bstrVal, L"s1,s2");
  EXPECT_EQ(result->GetOutArgument(Variant::FromText(L"Sink").Get(), value.Out()), S_OK);
  // The null Sink given at creation is still an argument of type VT_BSTR with a null pointer,
  // unlike a missing one, which is refused.
  EXPECT_EQ(value.Type(), VT_BSTR);
  EXPECT_EQ(value.Get().bstrVal, nullptr);
  std::vector<FakeService::Call> calls = service->ActionCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, L"GetProtocolInfo");
  // The type of the argument passed in is kept for each call, for the failed first one too: an
  // empty Variant, then a long.
  EXPECT_EQ(calls[0].inType, VT_EMPTY);
  EXPECT_EQ(calls[1].inType, VT_I4);
  EXPECT_THAT(service->Timeouts(), ::testing::ElementsAre(3000));
  EXPECT_EQ(service->CallCount(FakeService::Op::kCallAction), 2);
}

TEST_F(FakeDeviceTest, OutArgumentsOfAnyTypeMissingOnesAndFailures) {
  ComPtr<FakeActionResult> result = FakeActionResult::Create();
  // The number counts GetOutArgument calls whatever the name: 42 for Source, E_INVALIDARG for the
  // missing Sink, then E_OUTOFMEMORY although Source is set.
  result->SetLong(L"Source", 42).FailNth(3, E_OUTOFMEMORY);
  Variant value;

  EXPECT_EQ(result->GetOutArgument(Variant::FromText(L"Source").Get(), value.Out()), S_OK);
  EXPECT_EQ(value.Type(), VT_I4);
  EXPECT_EQ(value.Get().lVal, 42);
  EXPECT_EQ(result->GetOutArgument(Variant::FromText(L"Sink").Get(), value.Out()), E_INVALIDARG);
  // value held the 42 of the first call; a refused call leaves it empty.
  EXPECT_EQ(value.Type(), VT_EMPTY);
  EXPECT_EQ(result->GetOutArgument(Variant::FromText(L"Source").Get(), value.Out()), E_OUTOFMEMORY);
  // Only a text names an argument here; a number is not taken as a position.
  EXPECT_EQ(result->GetOutArgument(Variant::FromLong(0).Get(), value.Out()), E_INVALIDARG);
  // Four calls were made, so this is not a count of calls.
  EXPECT_EQ(result->NamesAsked().size(), 2u);
}

}  // namespace
