/*
 * Checks how CollectProtocolInfo asks a device's ConnectionManager service for its Source and Sink
 * lists, and which code it returns for each way this can fail. A test scripts a fake device,
 * service or action result, runs the collection through Collect, then compares the code, the two
 * lists and the calls the fakes recorded. The path under test is the lookup of the service, tried
 * a second time when it fails, then the timeout, one GetProtocolInfo call, and the reading of
 * Source before Sink. The thread's error object outlives a single collection, so tests that can
 * leave one behind take it before the next case. The fixture compares the number of live fakes
 * before and after each test, so a reference that is not released fails it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/ServerTables.h"
#include "engine/Settings.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tracking/CapabilityCollection.h"

namespace {

using Entries = std::vector<std::wstring>;

// Used where a test scripts the call's outcome itself and needs a service that the lookup accepts.
const wchar_t ConnectionManager1[] = L"urn:schemas-upnp-org:service:ConnectionManager:1";

// Code and lists are kept together because a failure does not imply empty lists: when Sink cannot
// be read, the code is 97 and the Source entries are still there.
struct Collected {
  long code;
  Entries source;
  Entries sink;
};

// Both lists start empty, so an empty list after a failure means that the collection added nothing
// to it.
Collected Collect(const ComPtr<FakeDevice>& device) {
  Collected collected;
  collected.code =
      CollectProtocolInfo(ComPtr<ICpDevice>(device.Get()), collected.source, collected.sink);
  return collected;
}

// The service is the device's only one, at index 0. The caller keeps its own reference and can ask
// the service afterwards which calls it received.
ComPtr<FakeDevice> DeviceWith(const ComPtr<FakeService>& service) {
  ComPtr<FakeDevice> device = FakeDevice::Create();
  device->AddService(service);
  return device;
}

// Takes what is left in the calling thread's error object; true when there was one.
bool TakeThreadErrorObject() {
  // GetErrorInfo clears the thread's object as it hands it over, and the local pointer releases it
  // on return. With no object it returns S_FALSE, which is a success code as well, hence the
  // comparison with S_OK.
  ComPtr<IErrorInfo> error;
  return GetErrorInfo(0, error.Out()) == S_OK && error;
}

// Every fake object handed to the code under test is released by the end of each
// test: the test's own references go with its locals, so any left alive was leaked.
class CapabilityCollectionTest : public testing::Test {
 protected:
  // The count is compared with this starting value and not with zero, so objects that lived before
  // the test do not matter.
  void SetUp() override { liveBefore_ = FakeObject::LiveCount(); }
  void TearDown() override {
    // The error object is held by the thread and not by a local of the test, so it must go before
    // the count or it could pass for a leak.
    TakeThreadErrorObject();
    EXPECT_EQ(FakeObject::LiveCount(), liveBefore_);
  }

  // Only the timeout test writes settings here; the others leave it as constructed and expect the
  // default timeout.
  RegistryFile registry_;
  long liveBefore_ = 0;
};

TEST_F(CapabilityCollectionTest, BothListsAreSplitIntoEntries) {
  // A comma separates entries, while semicolons and equals signs belong to them: Source gives two
  // entries, and the Sink text with its rate and channels stays one.
  ComPtr<FakeService> service = FakeService::ConnectionManager(
      L"http-get:*:audio/mpeg:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_BL_CIF15_AAC_520",
      L"http-get:*:audio/L16;rate=44100;channels=2:*");
  ComPtr<FakeDevice> device = DeviceWith(service);

  Collected collected = Collect(device);

  EXPECT_EQ(collected.code, CollectionSucceeded);
  EXPECT_EQ(collected.source,
            (Entries{L"http-get:*:audio/mpeg:*",
                     L"http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_BL_CIF15_AAC_520"}));
  EXPECT_EQ(collected.sink, Entries{L"http-get:*:audio/L16;rate=44100;channels=2:*"});
  std::vector<FakeService::Call> calls = service->ActionCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, FakeText(L"GetProtocolInfo"));
  // GetProtocolInfo has no in arguments, so the call passes an empty variant.
  EXPECT_EQ(calls[0].inType, VT_EMPTY);
  // A lookup that succeeds at once fetches the service list once; the second fetch is for failed
  // lookups.
  EXPECT_EQ(device->CallCount(FakeDevice::Op::kGetServiceList), 1);
}

TEST_F(CapabilityCollectionTest, TextsOfEveryShapeGiveTheirEntries) {
  struct Case {
    const char* name;
    FakeVariant source;
    FakeVariant sink;
    Entries sourceEntries;
    Entries sinkEntries;
  };
  std::wstring longList;
  Entries longEntries;
  // Builds "http-get:*:audio/x-0:*" to "http-get:*:audio/x-299:*". The first entry gets no comma
  // before it, because a leading comma would count as an empty entry.
  for (int index = 0; index < 300; ++index) {
    longEntries.push_back(L"http-get:*:audio/x-" + std::to_wstring(index) + L":*");
    longList += (index == 0 ? L"" : L",") + longEntries.back();
  }
  // An empty or null text gives no entries, not one empty entry. In the quoted case the comma
  // inside the quotes does not split and the quotes stay, while "c\,d" becomes "c,d" without its
  // backslash. ",e, f," gives an empty first entry, keeps the space before f, and adds nothing for
  // the final comma. The text with a NUL is built with its length of 7, since a plain literal
  // would end at the NUL before reaching the fake.
  const std::vector<Case> cases = {
      {"empty Source", FakeVariant::Text(L""), FakeVariant::Text(L"a,b"), {}, {L"a", L"b"}},
      {"null Source",
       FakeVariant::Text(static_cast<const wchar_t*>(nullptr)),
       FakeVariant::Text(L"x"),
       {},
       {L"x"}},
      {"both empty", FakeVariant::Text(L""), FakeVariant::Text(L""), {}, {}},
      {"up to the first NUL",
       FakeVariant::Text(std::wstring(L"a,b\0c,d", 7)),
       FakeVariant::Text(L"s"),
       {L"a", L"b"},
       {L"s"}},
      {"quoted and escaped",
       FakeVariant::Text(L"\"a,b\",c\\,d"),
       FakeVariant::Text(L",e, f,"),
       {L"\"a,b\"", L"c,d"},
       {L"", L"e", L" f"}},
      {"300 entries", FakeVariant::Text(L"z"), FakeVariant::Text(longList), {L"z"}, longEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeActionResult> result = FakeActionResult::Create();
    result->SetArgument(L"Source", c.source).SetArgument(L"Sink", c.sink);
    ComPtr<FakeService> service = FakeService::Create(ConnectionManager1);
    service->SetOutcome(FakeService::Outcome::Success(result.Get()));

    Collected collected = Collect(DeviceWith(service));

    EXPECT_EQ(collected.code, CollectionSucceeded);
    EXPECT_EQ(collected.source, c.sourceEntries);
    EXPECT_EQ(collected.sink, c.sinkEntries);
    // Sink is asked for even when Source held no entries, and each argument is read once.
    EXPECT_EQ(result->NamesAsked(), (std::vector<FakeText>{L"Source", L"Sink"}));
  }
}

TEST_F(CapabilityCollectionTest, FailedInvocationsBecomeCodesWithListsUntouched) {
  using Outcome = FakeService::Outcome;
  // The outcome is what the service's action call gives. A plain Failure stands for one without an
  // error object; FailureWithSource adds an object whose source text carries the HTTP status or
  // fault number.
  struct Case {
    const char* name;
    Outcome outcome;
    long code;
  };
  // For CP_E_HTTP_STATUS the source text is read as a number: " +404 Not" gives 404 and so code 4,
  // while "abc", "-404", a null text and the unlisted 402 give 93. CP_E_UPNP_FAULT has its own
  // numbers: 701 gives 8, 710 gives 9, and 404 is just another fault, 94. When either has no error
  // object, or one whose source cannot be read, the code is 99. Other failures ignore the text, so
  // E_FAIL with "404" stays 95. A call that succeeds without handing over a result counts as 95
  // too.
  const std::vector<Case> cases = {
      {"unreachable", Outcome::Failure(CP_E_UNREACHABLE), 1},
      {"bad response", Outcome::Failure(CP_E_BAD_RESPONSE), 2},
      {"HTTP 403", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"403"), 3},
      {"HTTP 404", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"404"), 4},
      {"HTTP 500", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"500"), 5},
      {"HTTP 501", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"501"), 6},
      {"HTTP 503", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"503"), 7},
      {"HTTP 404 read as _wtol", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L" +404 Not"), 4},
      {"HTTP 402", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"402"), 93},
      {"HTTP abc", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"abc"), 93},
      {"HTTP -404", Outcome::FailureWithSource(CP_E_HTTP_STATUS, L"-404"), 93},
      {"HTTP no source text", Outcome::FailureWithSource(CP_E_HTTP_STATUS, nullptr), 93},
      {"HTTP no error object", Outcome::Failure(CP_E_HTTP_STATUS), 99},
      {"HTTP unreadable source", Outcome::FailureWithUnreadableSource(CP_E_HTTP_STATUS), 99},
      {"fault 701", Outcome::FailureWithSource(CP_E_UPNP_FAULT, L"701"), 8},
      {"fault 710", Outcome::FailureWithSource(CP_E_UPNP_FAULT, L"710"), 9},
      {"fault 402", Outcome::FailureWithSource(CP_E_UPNP_FAULT, L"402"), 94},
      {"fault 404", Outcome::FailureWithSource(CP_E_UPNP_FAULT, L"404"), 94},
      {"fault no error object", Outcome::Failure(CP_E_UPNP_FAULT), 99},
      {"fault unreadable source", Outcome::FailureWithUnreadableSource(CP_E_UPNP_FAULT), 99},
      {"E_FAIL", Outcome::Failure(E_FAIL), 95},
      {"E_FAIL with a source", Outcome::FailureWithSource(E_FAIL, L"404"), 95},
      {"unreachable with a source", Outcome::FailureWithSource(CP_E_UNREACHABLE, L"404"), 1},
      {"neighbouring code", Outcome::Failure(static_cast<HRESULT>(0x80040201u)), 95},
      {"E_OUTOFMEMORY", Outcome::Failure(E_OUTOFMEMORY), 95},
      {"success without a result", Outcome::Success(nullptr), 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeService> service = FakeService::Create(ConnectionManager1);
    service->SetOutcome(c.outcome);
    ComPtr<FakeDevice> device = DeviceWith(service);

    Collected collected = Collect(device);

    EXPECT_EQ(collected.code, c.code);
    EXPECT_TRUE(collected.source.empty());
    EXPECT_TRUE(collected.sink.empty());
    // A failed call is not repeated; the second attempt covers only the lookup of the service.
    EXPECT_EQ(service->CallCount(FakeService::Op::kCallAction), 1);
    // A failure whose detail is not read can leave its error object in the thread. It must not
    // reach a later case such as "fault no error object", whose 99 depends on there being none.
    TakeThreadErrorObject();
  }
}

// Where the detail was read, the error object is taken from the thread.
TEST_F(CapabilityCollectionTest, ErrorObjectIsTakenWhenItsDetailIsRead) {
  // As an HTTP status 500 has a code of its own, as a fault it falls under 94; the object must be
  // taken in both cases.
  for (HRESULT failure : {CP_E_HTTP_STATUS, CP_E_UPNP_FAULT}) {
    ComPtr<FakeService> service = FakeService::Create(ConnectionManager1);
    service->SetOutcome(FakeService::Outcome::FailureWithSource(failure, L"500"));
    Collect(DeviceWith(service));
    EXPECT_FALSE(TakeThreadErrorObject());
  }
}

TEST_F(CapabilityCollectionTest, MissingOrWrongOutArgumentsBecomeCodes) {
  // Each script spoils one thing in a result that is otherwise good, with Source "x,y" and Sink
  // "z". namesAsked shows how far the reading came.
  struct Case {
    const char* name;
    std::function<void(FakeActionResult&)> script;
    long code;
    Entries source;
    std::vector<FakeText> namesAsked;
  };
  // Trouble with Source gives 96 and ends the reading, so Sink is never asked for. Trouble with
  // Sink gives 97 and leaves the Source entries x and y in their list. Numbers, flags and empty
  // variants are not converted to text. A read that the fake is told to fail records no name,
  // which is why "Source read fails" expects none and "Sink read fails" expects Source alone.
  const std::vector<Case> cases = {
      {"Source a number",
       [](FakeActionResult& r) { r.SetLong(L"Source", 5); },
       96,
       {},
       {L"Source"}},
      {"Source empty variant",
       [](FakeActionResult& r) { r.SetArgument(L"Source", {}); },
       96,
       {},
       {L"Source"}},
      {"Source a flag",
       [](FakeActionResult& r) { r.SetArgument(L"Source", FakeVariant::Bool(true)); },
       96,
       {},
       {L"Source"}},
      {"Source missing",
       [](FakeActionResult& r) { r.RemoveArgument(L"Source"); },
       96,
       {},
       {L"Source"}},
      {"Source read fails", [](FakeActionResult& r) { r.FailNth(1, E_FAIL); }, 96, {}, {}},
      {"Sink missing",
       [](FakeActionResult& r) { r.RemoveArgument(L"Sink"); },
       97,
       {L"x", L"y"},
       {L"Source", L"Sink"}},
      {"Sink a number",
       [](FakeActionResult& r) { r.SetLong(L"Sink", 0); },
       97,
       {L"x", L"y"},
       {L"Source", L"Sink"}},
      {"Sink read fails",
       [](FakeActionResult& r) { r.FailNth(2, E_FAIL); },
       97,
       {L"x", L"y"},
       {L"Source"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeActionResult> result = FakeActionResult::ProtocolInfo(L"x,y", L"z");
    c.script(*result.Get());
    ComPtr<FakeService> service = FakeService::Create(ConnectionManager1);
    service->SetOutcome(FakeService::Outcome::Success(result.Get()));

    Collected collected = Collect(DeviceWith(service));

    EXPECT_EQ(collected.code, c.code);
    EXPECT_EQ(collected.source, c.source);
    EXPECT_TRUE(collected.sink.empty());
    EXPECT_EQ(result->NamesAsked(), c.namesAsked);
    // A bad result does not lead to a second call of the action either.
    EXPECT_EQ(service->CallCount(FakeService::Op::kCallAction), 1);
  }
}

TEST_F(CapabilityCollectionTest, FailedLookupIsTriedOnceMoreBeforeItsCodeIsGiven) {
  struct Case {
    const char* name;
    std::function<void(FakeDevice&)> script;
    long code;
  };
  // Code 90 means no service list, 91 no count, and 92 that the walk ended without a
  // ConnectionManager. "count too high" promises three services where there are none: the walk
  // gets nothing from any index and ends in 92 instead of a code of its own.
  const std::vector<Case> cases = {
      {"service list fails", [](FakeDevice& d) { d.Fail(FakeDevice::Op::kGetServiceList, E_FAIL); },
       90},
      {"no service list", [](FakeDevice& d) { d.ReturnNull(FakeDevice::Op::kGetServiceList); }, 90},
      {"count fails",
       [](FakeDevice& d) { d.Services().Fail(FakeServiceList::Op::kGetCount, E_FAIL); }, 91},
      {"no services", [](FakeDevice&) {}, 92},
      {"other services",
       [](FakeDevice& d) {
         d.AddService(FakeService::Create(L"urn:schemas-upnp-org:service:AVTransport:1"));
         d.AddService(FakeService::Create(L"urn:schemas-upnp-org:service:RenderingControl:1"));
       },
       92},
      {"count too high", [](FakeDevice& d) { d.Services().ReportCount(3); }, 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeDevice> device = FakeDevice::Create();
    c.script(*device.Get());

    Collected collected = Collect(device);

    EXPECT_EQ(collected.code, c.code);
    EXPECT_TRUE(collected.source.empty());
    EXPECT_TRUE(collected.sink.empty());
    // The second attempt starts again from the device, whichever step failed, and also when the
    // first walk went through and merely found no match.
    EXPECT_EQ(device->CallCount(FakeDevice::Op::kGetServiceList), 2);
  }
}

TEST_F(CapabilityCollectionTest, NoConnectionManagerMeansEveryServiceWasAskedTwice) {
  ComPtr<FakeService> transport =
      FakeService::Create(L"urn:schemas-upnp-org:service:AVTransport:1");
  ComPtr<FakeService> rendering =
      FakeService::Create(L"urn:schemas-upnp-org:service:RenderingControl:1");
  ComPtr<FakeDevice> device = FakeDevice::Create();
  device->AddService(transport).AddService(rendering);

  EXPECT_EQ(Collect(device).code, CollectionNoConnectionManager);
  EXPECT_EQ(transport->CallCount(FakeService::Op::kGetServiceType), 2);
  EXPECT_EQ(rendering->CallCount(FakeService::Op::kGetServiceType), 2);
  // Two complete walks in index order, the second starting again at 0.
  EXPECT_EQ(device->Services().IndicesAsked(), (std::vector<LONG>{0, 1, 0, 1}));
  // A timeout is set on the service that was chosen, not on those the walk looks at.
  EXPECT_TRUE(transport->Timeouts().empty());
}

TEST_F(CapabilityCollectionTest, SecondLookupCanSucceed) {
  struct Case {
    const char* name;
    std::function<void(FakeDevice&, FakeService&)> script;
  };
  // FailNth with 1 fails the first call alone, so the second lookup finds everything in order. A
  // failed service type does not end the walk: the service is passed over, no other is left, and
  // that missing match is what brings the second lookup.
  const std::vector<Case> cases = {
      {"service list",
       [](FakeDevice& d, FakeService&) { d.FailNth(FakeDevice::Op::kGetServiceList, 1, E_FAIL); }},
      {"count",
       [](FakeDevice& d, FakeService&) {
         d.Services().FailNth(FakeServiceList::Op::kGetCount, 1, E_FAIL);
       }},
      {"service type",
       [](FakeDevice&, FakeService& s) { s.FailNth(FakeService::Op::kGetServiceType, 1, E_FAIL); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
    ComPtr<FakeDevice> device = DeviceWith(service);
    c.script(*device.Get(), *service.Get());

    Collected collected = Collect(device);

    EXPECT_EQ(collected.code, CollectionSucceeded);
    EXPECT_EQ(collected.source, Entries{L"a"});
    EXPECT_EQ(collected.sink, Entries{L"b"});
    EXPECT_EQ(device->CallCount(FakeDevice::Op::kGetServiceList), 2);
    // The timeout is set once, in the lookup that found the service.
    EXPECT_EQ(service->Timeouts(), std::vector<LONG>{DefaultServiceTimeout});
  }
}

TEST_F(CapabilityCollectionTest, ServiceTypeMustBeginWithTheWholePrefix) {
  struct Case {
    std::wstring type;
    bool accepted;
  };
  // The prefix runs up to and including the colon after ConnectionManager, and is compared from
  // the first character with case taken into account. What follows it is not examined, so a
  // missing version and "1.5x" are accepted, while a type without that last colon is refused.
  const std::vector<Case> cases = {
      {L"urn:schemas-upnp-org:service:ConnectionManager:1", true},
      {L"urn:schemas-upnp-org:service:ConnectionManager:2", true},
      {L"urn:schemas-upnp-org:service:ConnectionManager:", true},
      {L"urn:schemas-upnp-org:service:ConnectionManager:1.5x", true},
      {L"urn:schemas-upnp-org:service:ConnectionManager", false},
      {L"urn:schemas-upnp-org:service:connectionmanager:1", false},
      {L"URN:schemas-upnp-org:service:ConnectionManager:1", false},
      {L" urn:schemas-upnp-org:service:ConnectionManager:1", false},
      {L"urn:schemas-upnp-org:service:ConnectionManagerX:1", false},
      {L"urn:schemas-example-org:service:ConnectionManager:1", false},
      {std::wstring(L"urn:schemas-upnp-org:service:Connection\0Manager:1", 49), false},
      {L"", false},
  };
  for (const Case& c : cases) {
    // The type serves as the case's name. PrintToString turns the wide string into text that a
    // trace message can hold.
    SCOPED_TRACE(testing::PrintToString(c.type));
    ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
    service->SetServiceType(c.type.c_str());
    EXPECT_EQ(Collect(DeviceWith(service)).code,
              c.accepted ? CollectionSucceeded : CollectionNoConnectionManager);
  }
}

// The walk passes over every index whose service or type cannot be had, and takes the
// first match only.
TEST_F(CapabilityCollectionTest, FirstConnectionManagerWinsAfterUnusableEntries) {
  // The services to be skipped are ConnectionManagers too, apart from the AVTransport one, and
  // hold "no", so choosing a wrong one would show in the entries. They end up at these indices: 0
  // cannot be fetched, 1 is null, 2 fails to give its type, 3 gives a null type, 4 is another
  // service, 5 is the expected match, and 6 is a good one that comes too late.
  ComPtr<FakeService> unreachable = FakeService::ConnectionManager(L"no", L"no");
  ComPtr<FakeService> typeFails = FakeService::ConnectionManager(L"no", L"no");
  typeFails->Fail(FakeService::Op::kGetServiceType, E_FAIL);
  ComPtr<FakeService> typeNull = FakeService::ConnectionManager(L"no", L"no");
  typeNull->ReturnNull(FakeService::Op::kGetServiceType);
  ComPtr<FakeService> other = FakeService::Create(L"urn:schemas-upnp-org:service:AVTransport:1");
  ComPtr<FakeService> first = FakeService::ConnectionManager(L"yes", L"");
  first->SetServiceType(L"urn:schemas-upnp-org:service:ConnectionManager:2");
  ComPtr<FakeService> second = FakeService::ConnectionManager(L"no", L"no");
  ComPtr<FakeDevice> device = FakeDevice::Create();
  device->AddService(unreachable);
  device->Services().Add(nullptr);
  device->AddService(typeFails).AddService(typeNull).AddService(other).AddService(first);
  device->AddService(second);
  // The service stays in the list, but fetching index 0 fails, so its type is never seen.
  device->Services().FailAt(0, E_FAIL);

  Collected collected = Collect(device);

  EXPECT_EQ(collected.code, CollectionSucceeded);
  EXPECT_EQ(collected.source, Entries{L"yes"});
  // One walk that stops at the match: index 6 is not asked for, and the failures on the way cause
  // no second lookup because a match was found.
  EXPECT_EQ(device->Services().IndicesAsked(), (std::vector<LONG>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(second->CallCount(FakeService::Op::kGetServiceType), 0);
  EXPECT_EQ(first->Timeouts(), std::vector<LONG>{DefaultServiceTimeout});
  // Neither a timeout nor an action may reach a service that was not chosen.
  for (const ComPtr<FakeService>& skipped : {unreachable, typeFails, typeNull, other, second}) {
    EXPECT_TRUE(skipped->Timeouts().empty());
    EXPECT_TRUE(skipped->ActionCalls().empty());
  }
}

TEST_F(CapabilityCollectionTest, ServiceTimeoutComesFromTheScpctoSetting) {
  struct Case {
    const char* name;
    std::function<void(RegistryFile&)> setting;
    LONG timeout;
  };
  // Zero is a valid setting and goes to the service as 0; it does not mean the default. A text is
  // of the wrong type and counts as absent, so L"5000" gives 3000 and not 5000.
  const std::vector<Case> cases = {
      {"absent", [](RegistryFile&) {}, 3000},
      {"a number", [](RegistryFile& r) { r.SetDword(SettingServiceTimeout, 1234); }, 1234},
      {"zero", [](RegistryFile& r) { r.SetDword(SettingServiceTimeout, 0); }, 0},
      {"a text", [](RegistryFile& r) { r.SetString(SettingServiceTimeout, L"5000"); }, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file serves all cases, so a value of the previous one would otherwise remain. That
    // each case sees its own value also shows that the setting is read anew for every collection.
    registry_.Clear();
    c.setting(registry_);
    ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
    EXPECT_EQ(Collect(DeviceWith(service)).code, CollectionSucceeded);
    EXPECT_EQ(service->Timeouts(), std::vector<LONG>{c.timeout});
  }
}

TEST_F(CapabilityCollectionTest, FailedSetTimeoutIsIgnored) {
  ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
  // Without its timeout the service can still be called, so the collection goes on and reports
  // success.
  service->Fail(FakeService::Op::kSetTimeout, E_FAIL);
  Collected collected = Collect(DeviceWith(service));
  EXPECT_EQ(collected.code, CollectionSucceeded);
  EXPECT_EQ(collected.source, Entries{L"a"});
}

TEST_F(CapabilityCollectionTest, FindConnectionManagerHandsOverOneReference) {
  ComPtr<FakeService> service = FakeService::ConnectionManager(L"a", L"b");
  ComPtr<FakeDevice> device = DeviceWith(service);
  // Taken after the service was added to the device, so whatever references the fakes hold are
  // part of the starting value.
  ULONG held = service->RefCount();

  ComPtr<ICpService> found;
  ASSERT_EQ(FindConnectionManager(device.Get(), found.Out()), CollectionSucceeded);
  EXPECT_EQ(found.Get(), static_cast<ICpService*>(service.Get()));
  // The one extra reference belongs to the caller through the out pointer; none may stay behind
  // from the walk.
  EXPECT_EQ(service->RefCount(), held + 1);
  EXPECT_EQ(service->Timeouts(), std::vector<LONG>{3000});

  ComPtr<FakeDevice> empty = FakeDevice::Create();
  // The same pointer is used again on purpose: a failed lookup must leave it null, and the count
  // of the first service must drop back to its starting value.
  EXPECT_EQ(FindConnectionManager(empty.Get(), found.Out()), CollectionNoConnectionManager);
  EXPECT_EQ(found.Get(), nullptr);
  EXPECT_EQ(service->RefCount(), held);
  // A null device is answered with the code for a missing service list and is not dereferenced.
  EXPECT_EQ(FindConnectionManager(nullptr, found.Out()), CollectionNoServiceList);
  // Called directly, the lookup makes a single attempt. The two fetches seen in the tests through
  // Collect come from CollectProtocolInfo calling it again.
  EXPECT_EQ(empty->CallCount(FakeDevice::Op::kGetServiceList), 1);
}

// The codes 0 to 9, 90 to 97 and 99 are all reachable above; 98 never is.
TEST_F(CapabilityCollectionTest, NoFailureGivesCode98) {
  using Outcome = FakeService::Outcome;
  // Every failure is paired with every source text. "98" would show a number passed through as the
  // code, and "2147483648" and "9999999999" do not fit a signed 32-bit number.
  for (HRESULT failure : {CP_E_UNREACHABLE, CP_E_BAD_RESPONSE, CP_E_HTTP_STATUS, CP_E_UPNP_FAULT,
                          E_FAIL, E_NOTIMPL, E_ABORT}) {
    for (const wchar_t* source : {L"98", L"0", L"", L"2147483648", L"-1", L"9999999999"}) {
      ComPtr<FakeService> service = FakeService::Create(ConnectionManager1);
      service->SetOutcome(Outcome::FailureWithSource(failure, source));
      long code = Collect(DeviceWith(service)).code;
      EXPECT_NE(code, 98);
      // The service is found and its call fails, so the lookup codes 90 to 92 and the argument
      // codes 96 and 97 cannot occur, nor can success: what remains is 1 to 9, 93 to 95 and 99.
      EXPECT_TRUE((code >= 1 && code <= 9) || (code >= 93 && code <= 95) || code == 99) << code;
      // Failures such as E_FAIL do not read the detail, so the object is cleared here before the
      // next pair sets its own.
      TakeThreadErrorObject();
    }
  }
}

}  // namespace
