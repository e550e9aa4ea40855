// An action's answer is read as a description is: given up at the size limit (counted
// as it is decoded, so that a gzip-encoded answer counts as it expands) or at the
// service's time-out, whatever the device sends; a redirect is followed only to a
// URL on the device's network, for actions and descriptions alike; a 405 is asked
// again with M-POST. Seen through a fetched device's ConnectionManager.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Each test scripts one reply on an HTTP server, makes a GetProtocolInfo call or a description
// fetch against it, then checks both the HRESULT and the requests the server recorded. The fixture
// builds what the tests share in a fixed order: the size limit, the finder, the fetched device and
// its first service. After that a test replaces only the reply at the control path or adds paths
// of its own, so the description served at /d.xml stays valid throughout.
constexpr LONG kTimeoutMs = 1500;
// Must not be smaller than an answer with empty arguments, because AnswerOfSize subtracts that
// length from it.
constexpr DWORD kSizeLimit = 4096;
// Serves both as the control URL in the description and as the path scripted on the server; the
// two have to agree for a call to reach its reply.
constexpr const char* kControl = "/control";

std::string Description(const char* udn, const std::string& controlUrl = kControl) {
  DeviceTexts::Device device;
  device.udn = udn;
  device.friendlyName = "Bounded answers";
  device.controlUrl = controlUrl;
  return DeviceTexts::Description(device);
}

// A GetProtocolInfo answer of exactly `size` bytes: its Source padded with blanks.
std::string AnswerOfSize(size_t size) {
  // The envelope is measured with empty arguments and blanks make up the rest: were it 400 bytes
  // long, a size of 4096 would take 3696 blanks. A size below the envelope's length would wrap
  // round, as size_t is unsigned.
  const std::string empty = DeviceTexts::ProtocolInfoAnswer("", "");
  return DeviceTexts::ProtocolInfoAnswer(std::string(size - empty.size(), ' '), "");
}

// `text` gzip-encoded.
std::string Gzip(const std::string& text) {
  GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9);
  // The extra 1024 bytes leave room for the gzip header and trailer when the text is short or
  // hardly shrinks, so that one call can write everything.
  std::string out(text.size() + 1024, '\0');
  gsize read = 0;
  gsize written = 0;
  // G_CONVERTER_INPUT_AT_END tells the compressor that no more input follows, which makes it
  // finish the stream with its trailer in this same call.
  g_converter_convert(G_CONVERTER(compressor), text.data(), text.size(), &out[0], out.size(),
                      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(compressor);
  // Cuts off the unused NUL bytes, which would otherwise be sent as part of the body.
  out.resize(written);
  return out;
}

ScriptedHttpServer::Reply Gzipped(const std::string& body) {
  // Content-Length below announces the encoded size. A mebibyte of blanks encodes to a small
  // fraction of that, so the announced length says little about how far the body expands.
  const std::string encoded = Gzip(body);
  return ScriptedHttpServer::Raw(
      "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\nContent-Length: " +
      std::to_string(encoded.size()) + "\r\nConnection: close\r\n\r\n" + encoded);
}

// `location` goes into the header as given, so a test can pass a path such as "/moved" as well as
// a whole URL.
ScriptedHttpServer::Reply Redirect(const std::string& location) {
  return ScriptedHttpServer::Raw("HTTP/1.1 302 Found\r\nLocation: " + location +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

class ActionAnswerBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    // Written before the finder is created, so that the limit is in place from the first moment a
    // finder exists.
    harness_->Registry().SetDword(L"MaxActionAnswerBytes", kSizeLimit);
    finder_ = harness_->CreateFinder();
    // The finder's time-out is set before the fetch below; the service gets its own further down,
    // which is the one the action cases run against.
    ASSERT_EQ(S_OK, finder_->SetTimeout(kTimeoutMs));
    server_.Set("/d.xml",
                ScriptedHttpServer::Ok("text/xml",
                                       Description("uuid:ab000000-0000-4000-8000-000000000001")));
    ASSERT_EQ(S_OK, CpCalls::Fetch(finder_.Get(), server_.Url("/d.xml"), &device_));
    service_ = CpCalls::ServiceAt(device_.Get(), 0);
    // Stops here when the description yielded no service, since the next line and Call use the
    // pointer unchecked.
    ASSERT_TRUE(service_);
    ASSERT_EQ(S_OK, service_->SetTimeout(kTimeoutMs));
  }

  // GetProtocolInfo's outcome, and its Source on success.
  HRESULT Call(std::wstring* source = nullptr) {
    // The result is held only for the length of the call. On failure `source` keeps whatever it
    // held before.
    ComPtr<ICpActionResult> result;
    const HRESULT status = CpCalls::GetProtocolInfo(service_.Get(), &result);
    if (SUCCEEDED(status) && source != nullptr) {
      HRESULT read;
      *source = CpCalls::OutArgument(result.Get(), L"Source", &read);
    }
    return status;
  }

  // Members are destroyed in reverse order, so the service, device and finder are released before
  // the harness they were made with goes away.
  std::unique_ptr<FinderHarness> harness_;
  ComPtr<ICpFinder> finder_;
  ScriptedHttpServer server_;
  ComPtr<ICpDevice> device_;
  ComPtr<ICpService> service_;
};

struct AnswerCase {
  // CaseName also makes the test's name of it ("at the size limit" becomes "AtTheSizeLimit"), so
  // each text must give a different name.
  const char* what;
  ScriptedHttpServer::Reply reply;
  HRESULT expected;
};

// Takes WithParamInterface rather than TestWithParam, because the base fixture already derives
// from testing::Test and a second copy would be ambiguous.
class ActionAnswerTest : public ActionAnswerBoundsTest,
                         public testing::WithParamInterface<AnswerCase> {};

TEST_P(ActionAnswerTest, EndsAtTheFirstBoundItMeets) {
  server_.Set(kControl, GetParam().reply);
  // The clock covers the call alone. It may take 1500 + 1000 = 2500 ms, which leaves a slow
  // machine some slack but still catches a call that goes on for as long as the device sends.
  const auto started = steady_clock::now();
  EXPECT_EQ(GetParam().expected, Call());
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(steady_clock::now() - started).count(),
            kTimeoutMs + 1000);
  // A refused answer must not be asked for again; the server is new for each case, so the count
  // starts at zero.
  EXPECT_EQ(1u, server_.RequestsFor(kControl).size());
}

// The limit is inclusive: 4096 bytes pass and 4097 do not. A 500 is read as a possible fault, so
// its large body meets the size limit, whereas a 404 is reported by its status whatever its body
// holds. In the last case bytes keep coming, so a time-out that started afresh with each byte
// would not end it.
INSTANTIATE_TEST_SUITE_P(
    Answers, ActionAnswerTest,
    testing::Values(
        AnswerCase{"at the size limit",
                   ScriptedHttpServer::Ok("text/xml", AnswerOfSize(kSizeLimit)), S_OK},
        AnswerCase{"one byte beyond it",
                   ScriptedHttpServer::Ok("text/xml", AnswerOfSize(kSizeLimit + 1)),
                   CP_E_BAD_RESPONSE},
        AnswerCase{"announced beyond it",
                   ScriptedHttpServer::Raw(
                       "HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\n<s:Envelope"),
                   CP_E_BAD_RESPONSE},
        AnswerCase{"without end", ScriptedHttpServer::Stream(std::string(1000, ' '), 0),
                   CP_E_BAD_RESPONSE},
        AnswerCase{"gzip within the limit", Gzipped(AnswerOfSize(kSizeLimit)), S_OK},
        AnswerCase{"gzip expanding beyond it", Gzipped(AnswerOfSize(1 << 20)), CP_E_BAD_RESPONSE},
        AnswerCase{"gzip that is not",
                   ScriptedHttpServer::Raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                                           "Content-Length: 30\r\nConnection: close\r\n\r\n" +
                                           std::string(30, 'x')),
                   CP_E_BAD_RESPONSE},
        AnswerCase{"a fault with a large body",
                   ScriptedHttpServer::Status(500, AnswerOfSize(1 << 20)), CP_E_BAD_RESPONSE},
        AnswerCase{"an error status with a large body",
                   ScriptedHttpServer::Status(404, std::string(1 << 20, 'x')), CP_E_HTTP_STATUS},
        AnswerCase{"a byte a while", ScriptedHttpServer::Stream(" ", 100), CP_E_UNREACHABLE}),
    CaseName());

// A redirect within the device's network is followed, the request sent again as it
// was; one to anywhere else is the answer, and nothing is asked there.
TEST_F(ActionAnswerBoundsTest, ARedirectIsFollowedOnlyWithinTheDevicesNetwork) {
  // The text "audio/moved" appears in this reply alone, so finding it in Source proves that the
  // answer came from the redirect's target.
  server_.Set("/moved", ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer(
                                                               "http-get:*:audio/moved:*", "")));
  server_.Set(kControl, Redirect("/moved"));
  std::wstring source;
  EXPECT_EQ(S_OK, Call(&source));
  EXPECT_EQ(L"http-get:*:audio/moved:*", source);
  std::vector<ScriptedHttpServer::Request> moved = server_.RequestsFor("/moved");
  ASSERT_EQ(1u, moved.size());
  // Many HTTP clients turn a POST into a GET when they follow a 302, which would lose the action;
  // method, SOAPAction and body are therefore checked one by one.
  EXPECT_EQ("POST", moved[0].method);
  EXPECT_EQ("\"urn:schemas-upnp-org:service:ConnectionManager:1#GetProtocolInfo\"",
            moved[0].Header("SOAPAction"));
  EXPECT_NE(std::string::npos, moved[0].body.find("GetProtocolInfo"));

  // The device was heard on loopback: the veth's addresses are off its network.
  ScriptedHttpServer elsewhere(PrivateNetwork::kPeerAddress);
  // Scripted with a good answer, so that a redirect wrongly followed would show as a success.
  elsewhere.Set(kControl,
                ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer("x", "")));
  // The last target names localhost instead of an address and is refused too, although that name
  // usually means loopback. The expected result is the 302 itself, not a failed connection.
  for (const std::string& target : {elsewhere.Url(kControl), std::string("file:///etc/passwd"),
                                    std::string("http://localhost") + kControl}) {
    server_.Set(kControl, Redirect(target));
    EXPECT_EQ(CP_E_HTTP_STATUS, Call()) << target;
    EXPECT_EQ(L"302", CpCalls::ErrorSource()) << target;
  }
  // The status alone could not show this: a request might have been sent there and its answer
  // dropped.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(ActionAnswerBoundsTest, RedirectsEndAfterAFew) {
  // The path redirects to itself, so only the client's own count can end the chain.
  server_.Set(kControl, Redirect(kControl));
  EXPECT_EQ(CP_E_HTTP_STATUS, Call());
  // The first request and four followed redirects make five; the fifth 302 is then the answer.
  EXPECT_EQ(5u, server_.RequestsFor(kControl).size());
}

// A device that refuses POST (UPnP 1.0's HTTP extension framework) is asked once more
// with M-POST.
TEST_F(ActionAnswerBoundsTest, AMethodNotAllowedIsAskedAgainWithMPost) {
  // Both methods get the 405, so the test also shows that the second refusal is final.
  server_.Set(kControl, ScriptedHttpServer::Status(405, ""));
  EXPECT_EQ(CP_E_HTTP_STATUS, Call());
  EXPECT_EQ(L"405", CpCalls::ErrorSource());
  std::vector<ScriptedHttpServer::Request> requests = server_.RequestsFor(kControl);
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ("M-POST", requests[1].method);
  // MAN declares the extension under the prefix 01, and the action's header must carry that same
  // prefix, hence 01-SOAPACTION below instead of SOAPAction.
  EXPECT_EQ("\"http://schemas.xmlsoap.org/soap/envelope/\"; ns=01", requests[1].Header("MAN"));
  EXPECT_EQ("\"urn:schemas-upnp-org:service:ConnectionManager:1#GetProtocolInfo\"",
            requests[1].Header("01-SOAPACTION"));
}

// A description answered with a redirect: followed within the device's network,
// refused with its status otherwise.
TEST_F(ActionAnswerBoundsTest, ADescriptionRedirectIsFollowedOnlyWithinTheNetwork) {
  // Leads to the description that SetUp already serves, so the UDN read below must be that one.
  server_.Set("/old.xml", Redirect("/d.xml"));
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, CpCalls::Fetch(finder_.Get(), server_.Url("/old.xml"), &device));
  EXPECT_EQ(L"uuid:ab000000-0000-4000-8000-000000000001",
            CpCalls::Text([&](BSTR* udn) { return device->GetUdn(udn); }));

  ScriptedHttpServer elsewhere(PrivateNetwork::kPeerAddress);
  // Carries a UDN of its own and is complete, so following the redirect would produce a device and
  // not an error.
  elsewhere.Set(
      "/d.xml",
      ScriptedHttpServer::Ok("text/xml", Description("uuid:ab000000-0000-4000-8000-000000000002")));
  server_.Set("/old.xml", Redirect(elsewhere.Url("/d.xml")));
  device.Reset();
  EXPECT_EQ(CP_E_HTTP_STATUS, CpCalls::Fetch(finder_.Get(), server_.Url("/old.xml"), &device));
  EXPECT_EQ(L"302", CpCalls::ErrorSource());
  EXPECT_TRUE(elsewhere.Requests().empty());
}

}  // namespace
