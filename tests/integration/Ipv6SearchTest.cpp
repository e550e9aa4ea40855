// The whole library over IPv6: with the component's "IPv6" setting, a media server
// that serves on the link-local address of tv1 alone is heard on tv0, recorded with
// its address as text and its capabilities collected; without the setting it is not
// heard at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <string>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/Peers.h"

namespace {

const wchar_t kComponentKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

// The link-local address of `iface` ("fe80::..."), or "" when it has none.
std::string LinkLocalAddress(const std::string& iface) {
  std::string found;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (struct ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6 ||
        iface != entry->ifa_name) {
      continue;
    }
    const in6_addr& address = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
    if (!IN6_IS_ADDR_LINKLOCAL(&address)) continue;
    char text[INET6_ADDRSTRLEN];
    found = inet_ntop(AF_INET6, &address, text, sizeof text);
  }
  freeifaddrs(list);
  return found;
}

class Ipv6SearchTest : public LibrarySearch {
 protected:
  // A media server on tv1's link-local address alone.
  SimulatedDevice LinkLocalServer() const {
    SimulatedDevice server;
    server.type = "MediaServer:1";
    server.udn = "uuid:6e000000-0000-4000-8000-000000000001";
    server.friendlyName = "IPv6 server";
    server.source = "http-get:*:audio/mpeg:*,http-get:*:audio/flac:*";
    server.address = LinkLocalAddress("tv1");
    return server;
  }

  static DeviceSimulator::Options OnTv1() {
    DeviceSimulator::Options options;
    options.iface = "tv1";
    return options;
  }
};

TEST_F(Ipv6SearchTest, ALinkLocalServerIsRecordedWhenIpv6IsAskedFor) {
  registry_.SetRawUnder(kComponentKey, L"IPv6", L"dword:00000001");
  const SimulatedDevice server = LinkLocalServer();
  ASSERT_FALSE(server.address.empty()) << "tv1 has no link-local address";
  DeviceSimulator simulator({server}, OnTv1());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(server.udn)));
  EXPECT_EQ(ServerCell(database_, server.udn, "ip_address"), server.address);
  EXPECT_EQ(ServerCell(database_, server.udn, "connection_status"), "0");
  EXPECT_EQ(ServerCell(database_, server.udn, "description_uri"),
            simulator.DescriptionUrl(server.udn));
  EXPECT_EQ(database_.Value("SELECT COUNT(*) FROM server_capability_tbl"), "2");
}

TEST_F(Ipv6SearchTest, ALinkLocalServerIsNotHeardOverIpv4Alone) {
  const SimulatedDevice server = LinkLocalServer();
  ASSERT_FALSE(server.address.empty()) << "tv1 has no link-local address";
  DeviceSimulator simulator({server}, OnTv1());
  ASSERT_TRUE(Start());
  EXPECT_FALSE(WaitForCall(L"added " + Wide(server.udn), 1, std::chrono::seconds(3)));
}

}  // namespace
