// The whole library against simulated devices (tests/sim/tevds-devsim): every
// collection code that a device on the network can cause, written by the arrival
// and by a connection check, and a media server embedded in a root device that is
// not a media device.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/Peers.h"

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

// TimedOut keeps its answer back well beyond the collection time-out.
const CodeCase kCodeCases[] = {
    {"Success", "none", "1", 0, "0"},
    {"ConnectionManager2", "none", "2", 0, "0"},
    {"TimedOut", "none", "1", 4 * static_cast<int>(LibrarySearch::kCollectionTimeoutMs), "1"},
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

// Test names show the case's name rather than its bytes.
void PrintTo(const CodeCase& code, std::ostream* out) { *out << code.name; }

class SimulatedDeviceTest : public LibrarySearch {
 protected:
  std::string Cell(const std::string& udn, const std::string& column) const {
    return ServerCell(database_, udn, column).value_or("NULL");
  }
};

// One device a case, each in a search and a namespace of its own: a single device
// keeps the component's thread idle enough that the short collection time-out
// measures the device alone.
class CollectionCodeTest : public SimulatedDeviceTest,
                           public testing::WithParamInterface<CodeCase> {};

// The device is recorded with its code, and only a successful collection stores
// capability rows. A connection check gives the same code; only a failure stamps
// last_update.
TEST_P(CollectionCodeTest, IsStoredByTheArrivalAndByACheck) {
  const CodeCase& code = GetParam();
  const bool success = std::string(code.code) == "0";
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = "uuid:c0de0000-0000-4000-8000-000000000001";
  server.cm = code.cm;
  server.fault = code.fault;
  server.delayMs = code.delayMs;
  server.source = kSource;
  DeviceSimulator simulator({server});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(server.udn)));
  EXPECT_EQ(code.code, Cell(server.udn, "connection_status"));
  EXPECT_EQ("1", Cell(server.udn, "status"));
  EXPECT_EQ(success ? kSourceRows : std::vector<std::string>(),
            CapabilityRows(database_, server.udn));

  database_.Exec(
      "UPDATE server_tbl SET connection_status = 0, last_update = '2000-01-01 00:00:00'");
  ASSERT_EQ(0, searcher_.CheckDeviceConnection(Wide(server.udn).c_str()));
  ASSERT_TRUE(WaitForCall(L"checked " + Wide(server.udn)));
  EXPECT_EQ(code.code, Cell(server.udn, "connection_status"));
  EXPECT_EQ(success, Cell(server.udn, "last_update") == "2000-01-01 00:00:00");
  EXPECT_EQ(success ? kSourceRows : std::vector<std::string>(),
            CapabilityRows(database_, server.udn));
}

INSTANTIATE_TEST_SUITE_P(EveryCodeTheNetworkCanCause, CollectionCodeTest,
                         testing::ValuesIn(kCodeCases),
                         [](const testing::TestParamInfo<CodeCase>& info) {
                           return std::string(info.param.name);
                         });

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
