// Broken devices make GLib and libxml2 complain; on the component thread they are
// quiet unless TEVDS_CP_VERBOSE asks for them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"

namespace {

// Provokes a libxml2 parser error (a SOAP answer that is no XML) and a GLib warning
// (an out-argument the answer lacks) and returns what went to standard error.
std::string ErrorsOfBrokenDevice() {
  testing::internal::CaptureStderr();
  {
    FinderHarness harness;
    ScriptedHttpServer server;
    DeviceTexts::Device device;
    device.udn = "uuid:9e000000-0000-4000-8000-000000000001";
    device.controlUrl = "/control";
    server.Set("/d.xml", ScriptedHttpServer::Ok("text/xml", DeviceTexts::Description(device)));
    ComPtr<ICpDevice> fetched;
    EXPECT_EQ(S_OK, CpCalls::Fetch(harness.Finder(), server.Url("/d.xml"), &fetched));
    ComPtr<ICpService> service = CpCalls::ServiceAt(fetched.Get(), 0);
    ComPtr<ICpActionResult> result;
    server.Set("/control", ScriptedHttpServer::Ok("text/xml", "Source=a Sink=b"));
    EXPECT_EQ(CP_E_BAD_RESPONSE, CpCalls::GetProtocolInfo(service.Get(), &result));
    server.Set("/control", ScriptedHttpServer::Ok("text/xml", DeviceTexts::ProtocolInfoAnswer(
                                                                  "a", DeviceTexts::kOmitted)));
    EXPECT_EQ(S_OK, CpCalls::GetProtocolInfo(service.Get(), &result));
    HRESULT status;
    CpCalls::OutArgument(result.Get(), L"Sink", &status);
    EXPECT_EQ(CP_E_BAD_RESPONSE, status);
  }
  return testing::internal::GetCapturedStderr();
}

TEST(QuietLogTest, BrokenDevicesLeaveNoTrace) {
  unsetenv("TEVDS_CP_VERBOSE");
  EXPECT_EQ("", ErrorsOfBrokenDevice());
}

TEST(QuietLogTest, VerboseModeShowsWhatWentWrong) {
  setenv("TEVDS_CP_VERBOSE", "1", 1);
  std::string errors = ErrorsOfBrokenDevice();
  unsetenv("TEVDS_CP_VERBOSE");
  EXPECT_NE(std::string::npos, errors.find("parser error")) << errors;
  EXPECT_NE(std::string::npos, errors.find("Sink")) << errors;
}

}  // namespace
