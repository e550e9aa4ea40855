// A search whose answers overflowed the search socket is sent again with a larger MX.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "components/controlpoint/SsdpSockets.h"
#include "platform/BStr.h"
#include "tests/controlpoint/BusyComponentThread.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SsdpProbe.h"

namespace {

using std::chrono::seconds;

// The MX of each M-SEARCH `sender` sent, in order.
std::vector<std::string> MxOf(const std::vector<SsdpMessage>& searches, const std::string& sender) {
  std::vector<std::string> mx;
  for (const SsdpMessage& search : searches) {
    if (search.from == sender) mx.push_back(search.Header("MX"));
  }
  return mx;
}

// Fills the socket at `sender` ("address:port") beyond its buffer with answers for a
// target no one searches for, while the component thread cannot read them.
void Overflow(const std::string& sender) {
  const size_t colon = sender.rfind(':');
  const std::string address = sender.substr(0, colon);
  const unsigned port = static_cast<unsigned>(std::stoul(sender.substr(colon + 1)));
  const int fd = SsdpSockets::BoundTo(address, port);
  ASSERT_GE(fd, 0) << "the search socket of " << sender;
  int bytes = 1;  // the smallest buffer the kernel gives: a few datagrams
  ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
  const int out = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(out, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  const std::string answer =
      "HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\nST: urn:tevds-test:nothing:1\r\n"
      "USN: uuid:f011ow00-0000-4000-8000-000000000001\r\nLocation: http://10.77.0.2:9/\r\n\r\n";
  BusyComponentThread busy;
  for (int n = 0; n < 100; ++n) {
    sendto(out, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(out);
  busy.Release();
}

TEST(FollowUpSearchTest, ASearchWhoseAnswersOverflowedIsSentAgainWithALargerMx) {
  FinderHarness harness(L"tv0");
  SsdpProbe probe(PrivateNetwork::kControlPointAddress);
  BStr target(L"upnp:rootdevice");
  ASSERT_EQ(S_OK, harness.Finder()->BeginSearch(target.Get()));
  ASSERT_TRUE(probe.WaitForSearches(
      [](const std::vector<SsdpMessage>& searches) { return !searches.empty(); }, seconds(5)));
  const std::string sender = probe.Searches().front().from;
  Overflow(sender);
  // The three M-SEARCHes of the search, and after its window (five seconds) one
  // more round of three with MX 4; that round overflowed nothing, so it is the last
  // (a search whose answers fit is sent no more than that).
  EXPECT_TRUE(probe.WaitForSearches(
      [&](const std::vector<SsdpMessage>& searches) { return MxOf(searches, sender).size() >= 6; },
      seconds(12)));
  probe.WaitForSearches([](const std::vector<SsdpMessage>&) { return false; }, seconds(8));
  EXPECT_EQ((std::vector<std::string>{"3", "3", "3", "4", "4", "4"}),
            MxOf(probe.Searches(), sender));
}

}  // namespace
