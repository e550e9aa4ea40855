// Broken devices make GLib and libxml2 complain; on the component thread they are
// quiet unless the host's diagnostics are on, and then they are lines of the
// diagnostics output.
#include <gtest/gtest.h>

#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"
#include "tests/support/fixtures/RegistryFile.h"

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

const wchar_t kDiagnosticsKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Diagnostics";

TEST(QuietLogTest, BrokenDevicesLeaveNoTrace) {
  for (const wchar_t* output : {L"", L"off"}) {
    RegistryFile::HostValue diagnostics(kDiagnosticsKey, L"Output", output);
    EXPECT_EQ("", ErrorsOfBrokenDevice());
  }
}

TEST(QuietLogTest, DiagnosticsShowWhatWentWrong) {
  RegistryFile::HostValue diagnostics(kDiagnosticsKey, L"Output", L"stderr");
  const std::string errors = ErrorsOfBrokenDevice();
  EXPECT_NE(std::string::npos, errors.find("tevds: libxml2: ")) << errors;
  EXPECT_NE(std::string::npos, errors.find("Sink")) << errors;
  for (size_t start = 0; start < errors.size();) {
    EXPECT_EQ(errors.compare(start, 7, "tevds: "), 0) << errors.substr(start);
    start = errors.find('\n', start) + 1;
    if (start == 0) break;
  }
}

}  // namespace
