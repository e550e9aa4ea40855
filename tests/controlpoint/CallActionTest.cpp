/*
 * Calls a service's action over HTTP against a scripted server and checks the HRESULT, the out
 * arguments, the error source and the requests that arrived. The fixture fetches a device
 * description from that server and keeps the device's first service; a test scripts the reply for
 * the control path and then makes the call. Replies are stored by path, so a test that needs a
 * second device registers another description with its own control URL. Failing replies share one
 * parameterised test, and the last two tests make calls from other threads.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/BStr.h"
#include "platform/Variant.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"

namespace {

// Used both as the control URL in the description and as the server path in Answer; the two must
// match for a call to meet its scripted reply.
constexpr const char* kControl = "/control/cm";

class CallActionTest : public testing::Test {
 protected:
  // GoogleTest skips the test body after a fatal failure here, so the tests use service_ without
  // checking it again.
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    server_ = std::make_unique<ScriptedHttpServer>();
    DeviceTexts::Device device;
    device.udn = "uuid:ca000000-0000-4000-8000-000000000001";
    device.friendlyName = "Action Server";
    device.controlUrl = kControl;
    server_->Set("/description.xml",
                 ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
    ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), server_->Url("/description.xml"), &device_));
    service_ = CpCalls::ServiceAt(device_.Get(), 0);
    ASSERT_TRUE(service_);
  }

  void Answer(const ScriptedHttpServer::Reply& reply) { server_->Set(kControl, reply); }

  // Members are destroyed in reverse order: the service and device pointers are released before
  // the server and the harness go.
  std::unique_ptr<FinderHarness> harness_;
  std::unique_ptr<ScriptedHttpServer> server_;
  ComPtr<ICpDevice> device_;
  ComPtr<ICpService> service_;
};

TEST_F(CallActionTest, HandsOutTheOutArgumentsAsTexts) {
  Answer(ScriptedHttpServer::Ok(
      "text/xml", DeviceTexts::ProtocolInfoAnswer(
                      "http-get:*:audio/mpeg:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC", "")));
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(service_.Get(), &result));

  HRESULT status;
  EXPECT_EQ(L"http-get:*:audio/mpeg:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC",
            CpCalls::OutArgument(result.Get(), L"Source", &status));
  EXPECT_EQ(S_OK, status);
  // An empty argument is an empty text, not a missing one.
  Variant name = Variant::FromText(L"Sink");
  Variant value;
  EXPECT_EQ(S_OK, result->GetOutArgument(name.Get(), value.Out()));
  EXPECT_EQ(VT_BSTR, value.Type());
  EXPECT_EQ(0u, SysStringLen(value.Get().bstrVal));

  // A name that the answer does not carry fails at the read, although the call itself returned
  // S_OK.
  CpCalls::OutArgument(result.Get(), L"CurrentConnectionIDs", &status);
  EXPECT_EQ(CP_E_BAD_RESPONSE, status);
  // value still holds the VT_BSTR from the Sink read, so VT_EMPTY afterwards shows that a refused
  // read leaves no old text behind.
  Variant number = Variant::FromLong(1);
  EXPECT_EQ(E_INVALIDARG, result->GetOutArgument(number.Get(), value.Out()));
  EXPECT_EQ(VT_EMPTY, value.Type());

  // Counted after all the reads above: a size of 1 shows that GetOutArgument sends no request of
  // its own.
  std::vector<ScriptedHttpServer::Request> requests = server_->RequestsFor(kControl);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ("\"urn:schemas-upnp-org:service:ConnectionManager:1#GetProtocolInfo\"",
            requests[0].Header("SOAPAction"));
}

TEST_F(CallActionTest, AMissingArgumentFailsAloneTheOtherStaysReadable) {
  Answer(ScriptedHttpServer::Ok("text/xml",
                                DeviceTexts::ProtocolInfoAnswer("a,b", DeviceTexts::kOmitted)));
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(service_.Get(), &result));
  HRESULT status;
  EXPECT_EQ(L"a,b", CpCalls::OutArgument(result.Get(), L"Source", &status));
  EXPECT_EQ(S_OK, status);
  CpCalls::OutArgument(result.Get(), L"Sink", &status);
  EXPECT_EQ(CP_E_BAD_RESPONSE, status);
}

// Each CallAction here has exactly one wrong argument: a text where an empty variant is expected,
// a null action name, then a null result pointer. The empty request list at the end shows that
// they are refused before anything is sent.
TEST_F(CallActionTest, RefusesInArgumentsAndNullPointers) {
  BStr action(L"GetProtocolInfo");
  Variant in = Variant::FromText(L"x");
  ComPtr<ICpActionResult> result;
  EXPECT_EQ(E_INVALIDARG, service_->CallAction(action.Get(), in.Get(), result.Out()));
  Variant none;
  EXPECT_EQ(E_INVALIDARG, service_->CallAction(nullptr, none.Get(), result.Out()));
  EXPECT_EQ(E_POINTER, service_->CallAction(action.Get(), none.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, service_->SetTimeout(0));
  EXPECT_TRUE(server_->RequestsFor(kControl).empty());
}

TEST_F(CallActionTest, SendsHeaderSetAWithTheCall) {
  ComPtr<ICpHeaderSet> headers;
  // The service was already fetched in SetUp, so the test also shows that a header set later on
  // the finder reaches the calls of an existing service.
  ASSERT_EQ(S_OK, harness_->Finder()->GetHeaderSetA(headers.Out()));
  BStr name(L"X-AV-Client-Info");
  BStr value(L"av=5.0;cn=\"Velmor Corporation\";");
  ASSERT_EQ(S_OK, headers->SetHeader(name.Get(), value.Get()));
  Answer(ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("", "")));
  ComPtr<ICpActionResult> result;
  ASSERT_EQ(S_OK, CpCalls::GetProtocolInfo(service_.Get(), &result));
  std::vector<ScriptedHttpServer::Request> requests = server_->RequestsFor(kControl);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("av=5.0;cn=\"Velmor Corporation\";", requests[0].Header("X-AV-Client-Info"));
}

// One reply and its expected outcome. source is the fault code as text for CP_E_UPNP_FAULT, the
// HTTP status for CP_E_HTTP_STATUS and empty for the other codes.
struct FailureCase {
  const char* what;
  ScriptedHttpServer::Reply reply;
  HRESULT expected;
  const wchar_t* source;
};

// The status line is 500 whatever the code, so Fault(701) must be reported as "701" from the body
// and not as "500". Content-Length is computed from the finished body, because a reply shorter
// than its announced length is the "cut off" case.
ScriptedHttpServer::Reply Fault(int code) {
  ScriptedHttpServer::Reply reply;
  std::string body = DeviceTexts::Fault(code, "refused");
  reply.raw = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  return reply;
}

// The answer itself is a good one, so a failure can only come from the delay.
ScriptedHttpServer::Reply Late(int delayMs) {
  ScriptedHttpServer::Reply reply =
      ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("", ""));
  reply.delayMs = delayMs;
  return reply;
}

class CallActionFailure : public CallActionTest, public testing::WithParamInterface<FailureCase> {};

// The error object is read on the calling thread, which is not the component's.
TEST_P(CallActionFailure, MapsToTheComponentCodeWithItsErrorSource) {
  const FailureCase& c = GetParam();
  Answer(c.reply);
  // Far below the 5000 ms of the "too late" reply, so that case fails by timeout after about half
  // a second. It is set after SetUp has fetched the description.
  ASSERT_EQ(S_OK, service_->SetTimeout(500));
  ComPtr<ICpActionResult> result;
  EXPECT_EQ(c.expected, CpCalls::GetProtocolInfo(service_.Get(), &result)) << c.what;
  EXPECT_FALSE(result) << c.what;
  EXPECT_EQ(c.source, CpCalls::ErrorSource()) << c.what;
}

// The body decides between the two kinds of status 500: with a fault it gives CP_E_UPNP_FAULT,
// without one CP_E_HTTP_STATUS. A complete reply that cannot be understood gives
// CP_E_BAD_RESPONSE, while one that never arrives in full gives CP_E_UNREACHABLE: "cut off"
// announces 4000 bytes but sends only the 14 of its XML start.
INSTANTIATE_TEST_SUITE_P(
    Answers, CallActionFailure,
    testing::Values(
        FailureCase{"fault 701", Fault(701), CP_E_UPNP_FAULT, L"701"},
        FailureCase{"fault 710", Fault(710), CP_E_UPNP_FAULT, L"710"},
        FailureCase{"fault 402", Fault(402), CP_E_UPNP_FAULT, L"402"},
        FailureCase{"status 403", ScriptedHttpServer::Status(403, "<html/>"), CP_E_HTTP_STATUS,
                    L"403"},
        FailureCase{"status 404", ScriptedHttpServer::Status(404, "<html/>"), CP_E_HTTP_STATUS,
                    L"404"},
        FailureCase{"status 500 without a fault",
                    ScriptedHttpServer::Status(500, "<html><body>oops</body></html>"),
                    CP_E_HTTP_STATUS, L"500"},
        FailureCase{"status 501", ScriptedHttpServer::Status(501, "<html/>"), CP_E_HTTP_STATUS,
                    L"501"},
        FailureCase{"status 503", ScriptedHttpServer::Status(503, ""), CP_E_HTTP_STATUS, L"503"},
        FailureCase{"not XML", ScriptedHttpServer::Ok("text/xml", "Source=a Sink=b"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"XML but no envelope",
                    ScriptedHttpServer::Ok("text/xml", "<?xml version=\"1.0\"?><answer/>"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"not HTTP", ScriptedHttpServer::Raw("220 smtp ready\r\n\r\n"),
                    CP_E_BAD_RESPONSE, L""},
        FailureCase{"closed without answer", ScriptedHttpServer::Raw(""), CP_E_UNREACHABLE, L""},
        FailureCase{
            "cut off",
            ScriptedHttpServer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n<?xml version=",
                                    60),
            CP_E_UNREACHABLE, L""},
        FailureCase{"too late", Late(5000), CP_E_UNREACHABLE, L""}),
    CaseName());

TEST_F(CallActionTest, AnUnreachableControlUrlFails) {
  DeviceTexts::Device device;
  device.udn = "uuid:ca000000-0000-4000-8000-000000000002";
  // An absolute URL sends only the action call away from the scripted server, so the fetch below
  // still succeeds. The test relies on nothing listening on this loopback port.
  device.controlUrl = "http://127.0.0.1:9/control";
  server_->Set("/closed.xml", ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
  ComPtr<ICpDevice> closed;
  ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), server_->Url("/closed.xml"), &closed));
  ComPtr<ICpActionResult> result;
  // The temporary pointer from ServiceAt lives until the full expression ends, which keeps the
  // service alive during the call.
  EXPECT_EQ(CP_E_UNREACHABLE,
            CpCalls::GetProtocolInfo(CpCalls::ServiceAt(closed.Get(), 0).Get(), &result));
}

TEST_F(CallActionTest, ReleasingTheFinderEndsAPendingCall) {
  Answer(Late(60000));
  ASSERT_EQ(S_OK, service_->SetTimeout(60000));
  // launch::async is needed: a deferred call would not start before get(), and the wait for its
  // request would run out. The new thread has to initialise COM for itself.
  std::future<HRESULT> call = std::async(std::launch::async, [this] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ICpActionResult> result;
    HRESULT outcome = CpCalls::GetProtocolInfo(service_.Get(), &result);
    CoUninitialize();
    return outcome;
  });
  // The finder may only be released once the request has reached the server; otherwise the call
  // might not be pending yet.
  ASSERT_TRUE(server_->WaitForRequests(kControl, 1, 10000));

  harness_->Unadvise();
  harness_->ReleaseFinder();
  // Reply and timeout are both 60 seconds away, so a result within 30 can only come from the
  // release.
  ASSERT_EQ(std::future_status::ready, call.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(CP_E_UNREACHABLE, call.get());

  // The service itself lives on and still calls its device.
  Answer(ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("a", "")));
  ComPtr<ICpActionResult> result;
  EXPECT_EQ(S_OK, CpCalls::GetProtocolInfo(service_.Get(), &result));
}

TEST_F(CallActionTest, ConcurrentCallsEachGetTheirOwnOutcome) {
  DeviceTexts::Device other;
  other.udn = "uuid:ca000000-0000-4000-8000-000000000003";
  other.controlUrl = "/control/other";
  server_->Set("/other.xml", ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(other)));
  server_->Set("/control/other", ScriptedHttpServer::Status(404, ""));
  ComPtr<ICpDevice> otherDevice;
  ASSERT_EQ(S_OK, CpCalls::Fetch(harness_->Finder(), server_->Url("/other.xml"), &otherDevice));
  ComPtr<ICpService> otherService = CpCalls::ServiceAt(otherDevice.Get(), 0);
  // The 300 ms delay lets the 404 normally finish first while the fault is still pending, so an
  // error source shared between the calls would show up as a wrong pair.
  ScriptedHttpServer::Reply slow = Fault(701);
  slow.delayMs = 300;
  Answer(slow);

  // The error source is read on the thread that made the call, before CoUninitialize, and travels
  // back as a string beside its HRESULT.
  auto call = [](ICpService* service) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ICpActionResult> result;
    HRESULT outcome = CpCalls::GetProtocolInfo(service, &result);
    std::wstring source = CpCalls::ErrorSource();
    CoUninitialize();
    return std::make_pair(outcome, source);
  };
  // The threads get raw pointers; service_ and otherService outlive them because both futures are
  // waited for before the test returns.
  auto first = std::async(std::launch::async, call, service_.Get());
  auto second = std::async(std::launch::async, call, otherService.Get());
  EXPECT_EQ(std::make_pair(CP_E_UPNP_FAULT, std::wstring(L"701")), first.get());
  EXPECT_EQ(std::make_pair(CP_E_HTTP_STATUS, std::wstring(L"404")), second.get());
}

}  // namespace
