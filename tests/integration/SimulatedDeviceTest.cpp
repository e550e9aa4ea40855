// The whole library against simulated devices (tests/sim/tevds-devsim): every
// collection code that a device on the network can cause, written by the arrival
// and by a connection check, and a media server embedded in a root device that is
// not a media device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/Peers.h"
#include "tests/support/ServerRows.h"

namespace {

const char kSource[] = "http-get:*:audio/mpeg:*,http-get:*:video/mp4:*";
const std::vector<std::string> kSourceRows = {"1|0|http-get:*:audio/mpeg:*",
                                              "1|1|http-get:*:video/mp4:*"};

struct CodeCase {
  const char* name;
  const char* fault;  // SimulatedDevice::fault
  const char* cm;     // SimulatedDevice::cm
  int delayMs;        // SimulatedDevice::delayMs
  const char* code;   // the connection_status stored
};

// The timeout case keeps its answer back well beyond the collection time-out.
const CodeCase kCodeCases[] = {
    {"Success", "none", "1", 0, "0"},
    {"ConnectionManager2", "none", "2", 0, "0"},
    {"Unreachable", "none", "1", 4 * static_cast<int>(LibrarySearch::kCollectionTimeoutMs), "1"},
    {"NotSoap", "garbage", "1", 0, "2"},
    {"Http403", "http:403", "1", 0, "3"},
    {"Http404", "http:404", "1", 0, "4"},
    {"Http500", "http:500", "1", 0, "5"},
    {"Http501", "http:501", "1", 0, "6"},
    {"Http503", "http:503", "1", 0, "7"},
    {"SoapFault701", "soap:701:No such object", "1", 0, "8"},
    {"SoapFault710", "soap:710", "1", 0, "9"},
    {"NoConnectionManager", "none", "none", 0, "92"},
    {"HttpOther", "http:502", "1", 0, "93"},
    {"SoapFaultOther", "soap:402:Invalid Args", "1", 0, "94"},
};

std::string CaseUdn(size_t index) {
  char udn[64];
  snprintf(udn, sizeof(udn), "uuid:c0de0000-0000-4000-8000-%012zu", index + 1);
  return udn;
}

SimulatedDevice CaseServer(size_t index) {
  const CodeCase& code = kCodeCases[index];
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = CaseUdn(index);
  server.friendlyName = code.name;
  server.cm = code.cm;
  server.fault = code.fault;
  server.delayMs = code.delayMs;
  server.source = kSource;
  return server;
}

class SimulatedDeviceTest : public LibrarySearch {
 protected:
  std::string Cell(const std::string& udn, const std::string& column) const {
    return ServerCell(database_, udn, column).value_or("NULL");
  }
};

// Each device is recorded with its code; only a successful collection stores
// capability rows. A connection check of a failing device writes its code again
// (stamping last_update) and reports the check.
TEST_F(SimulatedDeviceTest, EveryCollectionCodeTheNetworkCanCauseIsStored) {
  std::vector<SimulatedDevice> servers;
  for (size_t i = 0; i < std::size(kCodeCases); ++i) servers.push_back(CaseServer(i));
  DeviceSimulator simulator(servers);
  ASSERT_TRUE(Start());
  for (size_t i = 0; i < std::size(kCodeCases); ++i) {
    ASSERT_TRUE(WaitForCall(L"added " + Wide(CaseUdn(i)))) << kCodeCases[i].name;
  }
  for (size_t i = 0; i < std::size(kCodeCases); ++i) {
    const CodeCase& code = kCodeCases[i];
    SCOPED_TRACE(code.name);
    EXPECT_EQ(code.code, Cell(CaseUdn(i), "connection_status"));
    EXPECT_EQ("1", Cell(CaseUdn(i), "status"));
    EXPECT_EQ(std::string(code.code) == "0" ? kSourceRows : std::vector<std::string>(),
              CapabilityRows(database_, CaseUdn(i)));
  }

  database_.Exec(
      "UPDATE server_tbl SET connection_status = 0, last_update = '2000-01-01 00:00:00'");
  for (size_t i = 0; i < std::size(kCodeCases); ++i) {
    ASSERT_EQ(0, searcher_.CheckDeviceConnection(Wide(CaseUdn(i)).c_str()));
  }
  for (size_t i = 0; i < std::size(kCodeCases); ++i) {
    const CodeCase& code = kCodeCases[i];
    SCOPED_TRACE(code.name);
    ASSERT_TRUE(WaitForCall(L"checked " + Wide(CaseUdn(i))));
    EXPECT_EQ(code.code, Cell(CaseUdn(i), "connection_status"));
    // Only a failure stamps last_update.
    EXPECT_EQ(std::string(code.code) == "0",
              Cell(CaseUdn(i), "last_update") == "2000-01-01 00:00:00");
    EXPECT_EQ(std::string(code.code) == "0" ? kSourceRows : std::vector<std::string>(),
              CapabilityRows(database_, CaseUdn(i)));
  }
}

// A gateway is no media device and is not recorded; the server embedded in it is,
// under the gateway's UDN as its root, and the gateway's byebye marks it absent.
TEST_F(SimulatedDeviceTest, AServerEmbeddedInAGatewayIsRecordedUnderTheGatewaysUdn) {
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = "uuid:9a7e0000-0000-4000-8000-000000000002";
  server.friendlyName = "Embedded server";
  server.source = kSource;
  SimulatedDevice gateway;
  gateway.type = "InternetGatewayDevice:1";
  gateway.udn = "uuid:9a7e0000-0000-4000-8000-000000000001";
  gateway.cm = "none";
  gateway.services = {"Layer3Forwarding:1"};
  gateway.embedded = {server};
  DeviceSimulator simulator({gateway});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(server.udn)));
  ASSERT_TRUE(Drain());
  EXPECT_FALSE(HasServerRow(database_, gateway.udn));
  EXPECT_EQ(gateway.udn, Cell(server.udn, "root_uuid"));
  EXPECT_EQ("0", Cell(server.udn, "device_type"));
  EXPECT_EQ("Embedded server", Cell(server.udn, "friendly_name"));
  EXPECT_EQ(simulator.Address(gateway.udn), Cell(server.udn, "ip_address"));
  EXPECT_EQ(simulator.DescriptionUrl(gateway.udn), Cell(server.udn, "description_uri"));
  EXPECT_EQ("0", Cell(server.udn, "connection_status"));
  EXPECT_EQ(kSourceRows, CapabilityRows(database_, server.udn));
  EXPECT_EQ(std::vector<std::wstring>({L"added " + Wide(server.udn)}), host_.Calls());

  ASSERT_EQ(0, simulator.Terminate());
  ASSERT_TRUE(WaitForCall(L"removed " + Wide(server.udn)));
  EXPECT_EQ("0", Cell(server.udn, "status"));
}

}  // namespace
