// The contexts of a finder restricted to named interfaces: the addresses of other
// interfaces get no context, and no socket either (a host with a thousand addresses
// would otherwise read its SSDP traffic a thousand times over), while the contexts
// of the named interfaces follow their addresses as they come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/controlpoint/CpContexts.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

using std::chrono::seconds;

constexpr auto kChangeTimeout = seconds(10);

// The UDP sockets of the namespace bound to the IPv4 address `ip`, as /proc/net/udp
// lists them ("sl local_address ...", the address in the kernel's byte order).
int UdpSocketsBoundTo(const std::string& ip) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(ip.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return -1;
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", d, c, b, a);
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local;
    fields >> slot >> local;
    if (local.compare(0, 8, hex) == 0) ++count;
  }
  return count;
}

bool Ip(const std::string& arguments) {
  return system(("ip " + arguments + " 2>/dev/null").c_str()) == 0;
}

std::string HostIp(GUPnPContext* context) {
  const char* ip = gssdp_client_get_host_ip(GSSDP_CLIENT(context));
  return ip != nullptr ? ip : "";
}

// CpContexts on a main context of the test thread's own, with the contexts the
// observer heard of.
class ContextsOnThisThread : public CpContexts::Observer {
 public:
  explicit ContextsOnThisThread(std::vector<std::string> interfaces, bool ipv6 = false)
      : loop_(g_main_context_new()) {
    g_main_context_push_thread_default(loop_);
    contexts_ =
        std::make_unique<CpContexts>(std::move(interfaces), ipv6, std::make_shared<HeaderList>(),
                                     std::make_shared<HeaderList>(), 5);
    contexts_->AddObserver(this);
    contexts_->Start();
  }
  ~ContextsOnThisThread() {
    contexts_->RemoveObserver(this);
    contexts_.reset();
    g_main_context_pop_thread_default(loop_);
    g_main_context_unref(loop_);
  }

  // The host addresses of the contexts, as CpContexts lists them.
  std::vector<std::string> Addresses() const {
    std::vector<std::string> addresses;
    for (GUPnPContext* context : contexts_->All()) addresses.push_back(HostIp(context));
    return addresses;
  }

  // Runs the loop until `done` holds; false when it did not within the time-out.
  bool RunUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kChangeTimeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!g_main_context_iteration(loop_, FALSE)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

  const std::vector<std::string>& Added() const { return added_; }
  const std::vector<std::string>& Removed() const { return removed_; }

 private:
  void ContextAdded(GUPnPContext* context) override { added_.push_back(HostIp(context)); }
  void ContextRemoved(GUPnPContext* context) override { removed_.push_back(HostIp(context)); }

  GMainContext* loop_;
  std::unique_ptr<CpContexts> contexts_;
  std::vector<std::string> added_;
  std::vector<std::string> removed_;
};

using Addresses = std::vector<std::string>;

class NamedInterfacesTest : public testing::Test {
 protected:
  void SetUp() override { PrivateNetwork::Require(); }
};

// Named tv0 only: loopback and tv1 (and a second address on tv1) get neither a
// context nor a socket; tv0's address has both.
TEST_F(NamedInterfacesTest, OtherInterfacesGetNoContextAndNoSocket) {
  ASSERT_TRUE(Ip("addr add 10.77.3.2/16 dev tv1"));
  ContextsOnThisThread contexts({PrivateNetwork::kControlPointInterface});
  ASSERT_TRUE(contexts.RunUntil([&] { return !contexts.Addresses().empty(); }));
  EXPECT_EQ(Addresses{PrivateNetwork::kControlPointAddress}, contexts.Addresses());
  EXPECT_EQ(Addresses{PrivateNetwork::kControlPointAddress}, contexts.Added());
  EXPECT_GT(UdpSocketsBoundTo(PrivateNetwork::kControlPointAddress), 0);
  for (const char* other : {PrivateNetwork::kPeerAddress, "10.77.3.2", "127.0.0.1"}) {
    EXPECT_EQ(0, UdpSocketsBoundTo(other)) << other;
  }
}

// Addresses added to and removed from the named interface get and lose their
// context (observers hear both); an address added to another interface meanwhile
// gets none; the interface going down takes its contexts away, coming up brings them
// back.
TEST_F(NamedInterfacesTest, ContextsFollowTheAddressesOfTheNamedInterfaces) {
  ContextsOnThisThread contexts({PrivateNetwork::kControlPointInterface});
  const std::string own = PrivateNetwork::kControlPointAddress;
  ASSERT_TRUE(Ip("addr add 10.77.4.2/16 dev tv1"));
  ASSERT_TRUE(Ip("addr add 10.77.4.1/16 dev tv0"));
  ASSERT_TRUE(contexts.RunUntil([&] { return contexts.Addresses().size() == 2; }));
  EXPECT_EQ((Addresses{own, "10.77.4.1"}), contexts.Added());
  EXPECT_EQ(0, UdpSocketsBoundTo("10.77.4.2"));

  ASSERT_TRUE(Ip("addr del 10.77.4.1/16 dev tv0"));
  ASSERT_TRUE(contexts.RunUntil([&] { return contexts.Addresses().size() == 1; }));
  EXPECT_EQ(Addresses{own}, contexts.Addresses());
  EXPECT_EQ(Addresses{"10.77.4.1"}, contexts.Removed());
  EXPECT_EQ(0, UdpSocketsBoundTo("10.77.4.1"));

  ASSERT_TRUE(Ip("link set tv0 down"));
  ASSERT_TRUE(contexts.RunUntil([&] { return contexts.Addresses().empty(); }));
  ASSERT_TRUE(Ip("link set tv0 up"));
  ASSERT_TRUE(contexts.RunUntil([&] { return contexts.Addresses().size() == 1; }));
  EXPECT_EQ((Addresses{own, "10.77.4.1", own}), contexts.Added());
  EXPECT_EQ((Addresses{"10.77.4.1", own}), contexts.Removed());
}

// With IPv6 asked for: the named interface's unique local and link-local addresses
// get contexts besides its IPv4 one; its global address does not, nor does the unique
// local address of another interface.
TEST_F(NamedInterfacesTest, IPv6AddressesOfTheNamedInterfaceInTheirScopes) {
  ASSERT_TRUE(Ip("-6 addr add fd00:77::1/64 dev tv0 nodad"));
  ASSERT_TRUE(Ip("-6 addr add 2001:db8::1/64 dev tv0 nodad"));
  ASSERT_TRUE(Ip("-6 addr add fd00:77::2/64 dev tv1 nodad"));
  ContextsOnThisThread contexts({PrivateNetwork::kControlPointInterface}, true);
  auto has = [&](const std::function<bool(const std::string&)>& match) {
    const Addresses addresses = contexts.Addresses();
    return std::any_of(addresses.begin(), addresses.end(), match);
  };
  auto isLinkLocal = [](const std::string& ip) { return ip.compare(0, 5, "fe80:") == 0; };
  ASSERT_TRUE(contexts.RunUntil([&] {
    return has(isLinkLocal) && contexts.Addresses().size() >= 3;
  })) << testing::PrintToString(contexts.Addresses());
  EXPECT_TRUE(
      has([](const std::string& ip) { return ip == PrivateNetwork::kControlPointAddress; }));
  EXPECT_TRUE(has([](const std::string& ip) { return ip == "fd00:77::1"; }));
  EXPECT_EQ(3u, contexts.Addresses().size()) << testing::PrintToString(contexts.Addresses());
}

}  // namespace
