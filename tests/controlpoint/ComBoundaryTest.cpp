// Every method that a caller reaches through the component's interfaces, and its two
// exported functions, run out of memory at each of their allocations on the calling
// thread in turn: each answers an HRESULT (E_OUTOFMEMORY, or what it answers when
// memory suffices), and no exception leaves it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "components/controlpoint/ControlPoint.h"
#include "components/controlpoint/ControlPointRegistration.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/EventRecorder.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/support/fakes/AllocationFailure.h"
#include "tests/support/fixtures/RegistryFile.h"

namespace {

// Tables list calls together with the answer each gives when memory suffices and the steps that
// prepare and undo it. One loop runs a table entry again and again, failing the first allocation,
// then the second and so on, until a run passes in which none failed. What the calls work on is
// made outside the failing stretch, and what they hand out is parked in Objects and released after
// it. The exports run without a finder harness, and the release of the last finder has a loop of
// its own because it needs a fresh harness each round.
constexpr const char* kControl = "/control/cm";
constexpr const char* kDescription = "/description.xml";

// Far more than any method allocates on the calling thread.
const long kAllocationLimit = 400;

// The objects the methods are called on, made while memory suffices.
struct Objects {
  // Not owned. It stays null in ComBoundaryExportTest, so the entries of kExports must not use
  // Finder() or the connection point.
  FinderHarness* harness = nullptr;
  BStr url;  // of the device's description
  ComPtr<ICpDevice> device;
  ComPtr<ICpService> service;
  ComPtr<ICpActionResult> result;
  ComPtr<ICpHeaderSet> httpHeaders;
  ComPtr<ICpHeaderSet> ssdpHeaders;
  ComPtr<ICpServiceList> services;
  ComPtr<ICpNetworkInfo> network;
  ComPtr<ICpDeviceDetail> detail;
  // What the call handed out, released after it: the last release of a device or a
  // service hands its GLib objects to the component thread, which allocates.
  ComPtr<IUnknown> handedOut;
  // An object whose last reference the call releases.
  ComPtr<IUnknown> spare;
  // Held by value, so it has to be unadvised before Objects is destroyed; TearDown sees to that.
  EventRecorder sink;
  // Zero means not advised; Advise and Unadvise below rely on it to do nothing when there is
  // nothing to do.
  DWORD cookie = 0;           // of the sink, while advised
  uint32_t registration = 0;  // a second registration of the component, while made

  ICpFinder* Finder() const { return harness->Finder(); }
};

// An aggregate, so the tables fill it by position: text, call, answer, before, after. The last two
// may be left out and then do nothing.
struct MethodCase {
  const char* what;
  // The call, made while allocations fail; what it answers when none does.
  std::function<HRESULT(Objects&)> call;
  // Required exactly in the run without a failure, and accepted beside E_OUTOFMEMORY in the
  // others.
  HRESULT answer;
  // Made before each call and after it, while memory suffices.
  std::function<void(Objects&)> before = [](Objects&) {};
  // Runs whether the call succeeded or not, so it must cope with both states.
  std::function<void(Objects&)> after = [](Objects&) {};
};

// googletest finds this by argument-dependent lookup and prints the text; without it a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.what; }

// A getter of a text: the text is freed again.
std::function<HRESULT(Objects&)> Text(std::function<HRESULT(Objects&, BSTR*)> get) {
  return [get](Objects& objects) {
    // Freed when the lambda returns, while allocations may still be failing, so the getter's text
    // is released under the same conditions.
    BStr text;
    return get(objects, text.Out());
  };
}

// A getter of an object: the object is kept until the call's end.
template <typename Interface>
std::function<HRESULT(Objects&)> Object(std::function<HRESULT(Objects&, Interface**)> get) {
  return [get](Objects& objects) {
    Interface* object = nullptr;
    const HRESULT answer = get(objects, &object);
    // Adopt takes over the reference the getter handed out without adding one. The slot is empty
    // at this point, because the loop resets it after each run, so the assignment releases nothing
    // during the call.
    objects.handedOut = ComPtr<IUnknown>::Adopt(object);
    return answer;
  };
}

// The last Release of an object made afresh by `make`.
MethodCase LastRelease(const char* what, std::function<HRESULT(Objects&, IUnknown**)> make) {
  // `before` makes the object and stores it in `spare`; the call then only drops that reference.
  // Release gives no HRESULT, so S_OK is fixed here and the case shows that nothing is thrown out
  // of the release.
  return {what,
          [](Objects& o) {
            o.spare.Reset();
            return S_OK;
          },
          S_OK,
          [make](Objects& o) {
            IUnknown* made = nullptr;
            // ASSERT_EQ returns from the enclosing function, which is why the preparing steps all
            // return void and the maker passes its object out through a pointer.
            ASSERT_EQ(make(o, &made), S_OK);
            o.spare = ComPtr<IUnknown>::Adopt(made);
          }};
}

void Begin(Objects& o) {
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(o.Finder()->BeginSearch(target.Get()), S_OK);
}
// The result is ignored: after a failed BeginSearch or a successful EndSearch there may be no
// search left to end.
void End(Objects& o) { o.Finder()->EndSearch(); }
void Advise(Objects& o) {
  if (o.cookie == 0) {
    ASSERT_EQ(o.harness->ConnectionPoint()->Advise(&o.sink, &o.cookie), S_OK);
  }
}
void Unadvise(Objects& o) {
  if (o.cookie != 0) o.harness->ConnectionPoint()->Unadvise(o.cookie);
  // Cleared whatever Unadvise answered, so that TearDown, which calls this once more, does not use
  // the cookie twice.
  o.cookie = 0;
}
void Register(Objects& o) {
  // Guards against overwriting an id that is still registered, which could then no longer be
  // revoked.
  if (o.registration == 0) {
    ASSERT_EQ(CpRegisterComponent(&o.registration), S_OK);
  }
}
void Revoke(Objects& o) {
  if (o.registration != 0) CpRevokeComponent(o.registration);
  o.registration = 0;
}

// An entry's call runs with allocations failing, and that includes the texts and variants it
// builds for its arguments before it reaches the method.
const MethodCase kMethods[] = {
    {"finder BeginSearch",
     [](Objects& o) {
       BStr target(L"upnp:rootdevice");
       return o.Finder()->BeginSearch(target.Get());
     },
     S_OK, [](Objects&) {}, End},
    {"finder SearchAgain", [](Objects& o) { return o.Finder()->SearchAgain(); }, S_OK, Begin, End},
    {"finder EndSearch", [](Objects& o) { return o.Finder()->EndSearch(); }, S_OK, Begin, End},
    {"finder LookupDevice", Object<ICpDevice>([](Objects& o, ICpDevice** device) {
       // No device has this UDN, so the normal answer is CP_E_DEVICE_NOT_FOUND and not S_OK.
       BStr udn(L"uuid:nobody");
       return o.Finder()->LookupDevice(udn.Get(), device);
     }),
     CP_E_DEVICE_NOT_FOUND},
    {"finder FetchDevice", Object<ICpDevice>([](Objects& o, ICpDevice** device) {
       return o.Finder()->FetchDevice(o.url.Get(), device);
     }),
     S_OK},
    {"finder GetHeaderSetA", Object<ICpHeaderSet>([](Objects& o, ICpHeaderSet** headers) {
       return o.Finder()->GetHeaderSetA(headers);
     }),
     S_OK},
    {"finder SetTimeout", [](Objects& o) { return o.Finder()->SetTimeout(4000); }, S_OK},
    {"finder FindConnectionPoint",
     Object<IConnectionPoint>([](Objects& o, IConnectionPoint** point) {
       ComPtr<IConnectionPointContainer> container;
       HRESULT found =
           o.Finder()->QueryInterface(IID_IConnectionPointContainer, container.OutVoid());
       // The container is not usable after a failed query, so its HRESULT becomes the answer of
       // the whole call.
       if (FAILED(found)) return found;
       return container->FindConnectionPoint(DIID__IMrsUPnPDeviceFinderEvents, point);
     }),
     S_OK},
    {"HTTP headers SetHeader",
     [](Objects& o) {
       BStr name(L"X-Test"), value(L"1");
       return o.httpHeaders->SetHeader(name.Get(), value.Get());
     },
     S_OK},
    {"SSDP headers SetHeader",
     [](Objects& o) {
       BStr name(L"X-Test"), value(L"1");
       return o.ssdpHeaders->SetHeader(name.Get(), value.Get());
     },
     S_OK},
    {"connection point Advise",
     [](Objects& o) { return o.harness->ConnectionPoint()->Advise(&o.sink, &o.cookie); }, S_OK,
     [](Objects&) {}, Unadvise},
    {"connection point Unadvise",
     [](Objects& o) {
       const HRESULT answer = o.harness->ConnectionPoint()->Unadvise(o.cookie);
       // Kept when Unadvise fails, so that the step afterwards can still take the sink off with
       // memory available; otherwise the connection point would go on holding it.
       if (SUCCEEDED(answer)) o.cookie = 0;
       return answer;
     },
     S_OK, Advise, Unadvise},
    {"connection point GetConnectionPointContainer",
     Object<IConnectionPointContainer>([](Objects& o, IConnectionPointContainer** container) {
       return o.harness->ConnectionPoint()->GetConnectionPointContainer(container);
     }),
     S_OK},
    {"device GetUdn", Text([](Objects& o, BSTR* t) { return o.device->GetUdn(t); }), S_OK},
    {"device GetFriendlyName",
     Text([](Objects& o, BSTR* t) { return o.device->GetFriendlyName(t); }), S_OK},
    {"device GetDeviceType", Text([](Objects& o, BSTR* t) { return o.device->GetDeviceType(t); }),
     S_OK},
    {"device GetProductName", Text([](Objects& o, BSTR* t) { return o.device->GetProductName(t); }),
     S_OK},
    {"device GetDescriptionUrl",
     Text([](Objects& o, BSTR* t) { return o.device->GetDescriptionUrl(t); }), S_OK},
    {"device GetEmbeddedDevices", Object<ICpDeviceList>([](Objects& o, ICpDeviceList** list) {
       return o.device->GetEmbeddedDevices(list);
     }),
     S_OK},
    {"device GetServiceList", Object<ICpServiceList>([](Objects& o, ICpServiceList** list) {
       return o.device->GetServiceList(list);
     }),
     S_OK},
    {"device GetNetworkInfo", Object<ICpNetworkInfo>([](Objects& o, ICpNetworkInfo** info) {
       return o.device->GetNetworkInfo(info);
     }),
     S_OK},
    {"device GetDeviceDetail", Object<ICpDeviceDetail>([](Objects& o, ICpDeviceDetail** detail) {
       return o.device->GetDeviceDetail(detail);
     }),
     S_OK},
    {"service list GetAt", Object<ICpService>([](Objects& o, ICpService** service) {
       // The index is a VARIANT, made afresh in each run; 0 is the service that SetUp also uses.
       Variant index = Variant::FromLong(0);
       return o.services->GetAt(index.Get(), service);
     }),
     S_OK},
    {"network info GetIpAddress",
     Text([](Objects& o, BSTR* t) { return o.network->GetIpAddress(t); }), S_OK},
    {"network info GetMacAddress",
     Text([](Objects& o, BSTR* t) { return o.network->GetMacAddress(t); }), S_OK},
    {"device detail GetDetailCode",
     Text([](Objects& o, BSTR* t) { return o.detail->GetDetailCode(t); }), S_OK},
    {"service GetServiceType",
     Text([](Objects& o, BSTR* t) { return o.service->GetServiceType(t); }), S_OK},
    {"service CallAction", Object<ICpActionResult>([](Objects& o, ICpActionResult** result) {
       BStr action(L"GetProtocolInfo");
       Variant none;
       return o.service->CallAction(action.Get(), none.Get(), result);
     }),
     S_OK},
    {"service SetTimeout", [](Objects& o) { return o.service->SetTimeout(4000); }, S_OK},
    LastRelease("finder Release",
                [](Objects& o, IUnknown** made) {
                  *made = o.harness->CreateFinder().Detach();
                  // Detach gives the reference to LastRelease. The harness keeps its own finder,
                  // so this is not the last one; that release is tested at the end of the file.
                  return S_OK;
                }),
    LastRelease("device Release",
                [](Objects& o, IUnknown** made) {
                  // FetchDevice needs a pointer of its own interface type, so the device is
                  // received here and then passed on as IUnknown. It starts as null, and the
                  // status goes back for LastRelease to check.
                  ICpDevice* device = nullptr;
                  const HRESULT fetched = o.Finder()->FetchDevice(o.url.Get(), &device);
                  *made = device;
                  return fetched;
                }),
    LastRelease("action result Release",
                [](Objects& o, IUnknown** made) {
                  BStr action(L"GetProtocolInfo");
                  Variant none;
                  ICpActionResult* result = nullptr;
                  // Each round makes a real call to the scripted server, since a result can be
                  // released for the last time only once.
                  const HRESULT called = o.service->CallAction(action.Get(), none.Get(), &result);
                  *made = result;
                  return called;
                }),
    {"action result GetOutArgument",
     [](Objects& o) {
       Variant name = Variant::FromText(L"Source");
       Variant value;
       // The value is cleared as the lambda returns, so freeing the copied argument also falls
       // within the failing stretch.
       return o.result->GetOutArgument(name.Get(), value.Out());
     },
     S_OK},
};

// The two exports, in a process where the component is not registered yet.
const MethodCase kExports[] = {
    {"CpRegisterComponent",
     [](Objects& o) { return HRESULT(CpRegisterComponent(&o.registration)); }, S_OK,
     [](Objects&) {}, Revoke},
    {"CpRevokeComponent",
     [](Objects& o) {
       // Works as the connection point's Unadvise does: the id is forgotten only on success, which
       // leaves Revoke something to undo after a failure.
       const HRESULT answer = CpRevokeComponent(o.registration);
       if (SUCCEEDED(answer)) o.registration = 0;
       return answer;
     },
     S_OK, Register, Revoke},
};

// Makes `c`'s call with each allocation of the calling thread failing in turn, until
// one run needs no failure.
void ExpectAnHresultWhicheverAllocationFails(const MethodCase& c, Objects& objects) {
  // A call with three allocations takes four rounds: rounds 1 to 3 fail one each, and in round 4
  // the fourth allocation is never reached, so nothing fails and the loop ends.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    // Ends the test when round 400 is reached, so a call that allocates without bound cannot keep
    // the loop going.
    ASSERT_LT(nth, kAllocationLimit);
    c.before(objects);
    // Differs from what the tables expect, so an answer that was never assigned cannot pass for a
    // good one.
    HRESULT answer = E_FAIL;
    bool failed = false;
    {
      // Lives in a block of its own: `after`, the release of handedOut and the assertions below
      // allocate too and must run once failures have ended. Failed() is read before the object is
      // gone.
      AllocationFailure failure(nth);
      answer = c.call(objects);
      failed = failure.Failed();
    }
    c.after(objects);
    // Dropped in each round, so that no object from one round is still held when the next one
    // starts.
    objects.handedOut.Reset();
    if (!failed) {
      EXPECT_EQ(answer, c.answer);
      return;
    }
    EXPECT_TRUE(answer == E_OUTOFMEMORY || answer == c.answer) << std::hex << answer;
  }
}

class ComBoundaryTest : public testing::TestWithParam<MethodCase> {
 protected:
  void SetUp() override {
    // Comes first, because the fetch and the objects below all need its finder.
    harness_ = std::make_unique<FinderHarness>();
    DeviceTexts::Device description;
    description.udn = "uuid:cb000000-0000-4000-8000-000000000001";
    description.friendlyName = "Boundary Server";
    description.modelName = "Boundary Model";
    description.controlUrl = kControl;
    server_.Set(kDescription,
                ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(description)));
    server_.Set(kControl, ScriptedHttpServer::Ok(
                              "text/xml", DeviceTexts::ProtocolInfoAnswer("http-get:*:*:*", "")));
    // A plain pointer into harness_, valid because objects_ is declared after harness_ and so
    // destroyed before it.
    objects_.harness = harness_.get();
    const std::string url = server_.Url(kDescription);
    // Widens byte by byte, which is correct for a URL of ASCII characters only.
    objects_.url = BStr(std::wstring(url.begin(), url.end()));
    // From here on each interface is fetched once and asserted, so the table's calls can use the
    // pointers without checking them.
    ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), url, &objects_.device));
    objects_.service = CpCalls::ServiceAt(objects_.device.Get(), 0);
    ASSERT_TRUE(objects_.service);
    ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(objects_.service.Get(), &objects_.result));
    // The finder's two header sets differ only by their letter: A holds the headers for HTTP and
    // B, on the next line, those for SSDP.
    ASSERT_EQ(S_OK, harness_->Finder()->GetHeaderSetA(objects_.httpHeaders.Out()));
    ASSERT_EQ(S_OK, harness_->Finder()->GetHeaderSetB(objects_.ssdpHeaders.Out()));
    ASSERT_EQ(S_OK, objects_.device->GetServiceList(objects_.services.Out()));
    ASSERT_EQ(S_OK, objects_.device->GetNetworkInfo(objects_.network.Out()));
    ASSERT_EQ(S_OK, objects_.device->GetDeviceDetail(objects_.detail.Out()));
  }

  // Catches what a case left behind when an assertion ended its loop early; after a normal run
  // both calls find nothing to do.
  void TearDown() override {
    Unadvise(objects_);
    Revoke(objects_);
  }

  std::unique_ptr<FinderHarness> harness_;
  ScriptedHttpServer server_;
  // Declared last and so destroyed first: the component's objects are released while the server
  // and the harness still exist.
  Objects objects_;
};

TEST_P(ComBoundaryTest, AnswersAnHresultWhicheverAllocationFails) {
  ExpectAnHresultWhicheverAllocationFails(GetParam(), objects_);
}

// CaseName joins the words of each text, so "finder BeginSearch" runs as FinderBeginSearch.
INSTANTIATE_TEST_SUITE_P(Methods, ComBoundaryTest, testing::ValuesIn(kMethods), CaseName());

// Has no FinderHarness, so the registration a case makes is the first and not a second one beside
// the harness's.
class ComBoundaryExportTest : public testing::TestWithParam<MethodCase> {
 protected:
  void TearDown() override { Revoke(objects_); }

  RegistryFile registry_;
  Objects objects_;
};

TEST_P(ComBoundaryExportTest, AnswersAnHresultWhicheverAllocationFails) {
  ExpectAnHresultWhicheverAllocationFails(GetParam(), objects_);
}

INSTANTIATE_TEST_SUITE_P(Exports, ComBoundaryExportTest, testing::ValuesIn(kExports), CaseName());

// The last Release of the last finder ends the component thread, which also takes
// memory to ask.
TEST(ComBoundaryLastFinderTest, ItsReleaseEndsTheComponentThreadWhicheverAllocationFails) {
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    ASSERT_LT(nth, kAllocationLimit);
    // A new harness in each round, since the finder released below cannot be used again.
    FinderHarness harness;
    // Takes the harness's sink off while memory suffices, so that the failures below fall on the
    // release alone.
    ASSERT_EQ(harness.Unadvise(), S_OK);
    bool failed = false;
    {
      AllocationFailure failure(nth);
      harness.ReleaseFinder();
      failed = failure.Failed();
    }
    // There is no HRESULT to compare. The test passes when each round gets through the release and
    // the harness's destruction, up to the first round without a failure.
    if (!failed) break;
  }
}

}  // namespace
