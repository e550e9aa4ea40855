// What the library sends to devices, as a simulated device receives it (the
// simulator's request log): the client identity headers on every HTTP request and
// every M-SEARCH, and the search that PolingDiscovery sends again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/integration/LibrarySearch.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;
using Lines = std::vector<SimulatorLog::Line>;

// The computer's host name as the library reads it: up to the first dot.
std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  const std::string name = host;
  return name.substr(0, name.find('.'));
}

// The User-Agent of an M-SEARCH and of an HTTP request.
const std::regex kSearchAgent("[^ /]+/[^ ]+ UPnP/1\\.[01] tevds/[0-9.]+ GUPnP/[0-9.]+");
const std::regex kHttpAgent(
    "[^ /]+/[^ ]+ UPnP/1\\.[01] tevds/[0-9.]+ GUPnP/[0-9.]+ DLNADOC/1\\.50");

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The most M-SEARCHes any one sender (a context's socket) has sent.
int MostSearchesOfOneSender(const Lines& lines) {
  std::map<std::string, int> senders;
  int most = 0;
  for (const SimulatorLog::Line& line : lines) {
    if (line.kind == "msearch") most = std::max(most, ++senders[line.from]);
  }
  return most;
}

SimulatedDevice ServerWithEmbeddedRenderer() {
  SimulatedDevice renderer;
  renderer.type = "MediaRenderer:1";
  renderer.udn = "uuid:4ead0000-0000-4000-8000-000000000002";
  renderer.sink = "http-get:*:audio/L16:*";
  SimulatedDevice server;
  server.type = "MediaServer:1";
  server.udn = "uuid:4ead0000-0000-4000-8000-000000000001";
  server.source = "http-get:*:audio/mpeg:*";
  server.embedded = {renderer};
  return server;
}

class SearchRequestTest : public LibrarySearch {
 protected:
  // Waits until a sender has sent more than `count` M-SEARCHes.
  bool WaitForSearches(const DeviceSimulator& simulator, int count) {
    return WaitFor(
        [&] { return MostSearchesOfOneSender(SimulatorLog::Read(simulator.LogPath())) > count; });
  }
};

// The search's finder (description fetches, the collection's SOAP calls, its
// M-SEARCHes, those of PolingDiscovery) and the connection check's own finder
// (its description fetch and SOAP call) present the same two values, and name the
// product in their User-Agent, as UPnP 1.1 asks (OS/version UPnP/1.x product/version),
// beside GUPnP's tokens.
TEST_F(SearchRequestTest, EveryRequestCarriesBothIdentityHeadersAndTheProduct) {
  registry_.SetString(L"avver", L"7.1");
  registry_.SetString(L"avcn", L"Integration Co");
  registry_.SetString(L"avmn", L"Model X");
  registry_.SetString(L"avmv", L"2.0.01");
  const std::string host = HostName();
  const bool ascii = IsAscii(host);
  const std::string client = std::string("av=7.1;") + (ascii ? "hn=\"" + host + "\";" : "") +
                             "cn=\"Integration Co\";mn=\"Model X\";mv=\"2.0.01\";";
  const std::string physical = ascii ? "pa=\"" + host + "\"" : "pa=\"ZEMRA\";pl=";

  const SimulatedDevice server = ServerWithEmbeddedRenderer();
  DeviceSimulator simulator({server});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(server.embedded[0].udn)));
  ASSERT_TRUE(WaitForSearches(simulator, 2));
  searcher_.PolingDiscovery();
  ASSERT_EQ(0, searcher_.CheckDeviceConnection(Wide(server.udn).c_str()));
  ASSERT_TRUE(WaitForCall(L"checked " + Wide(server.udn)));
  ASSERT_TRUE(WaitForSearches(simulator, 3));
  ASSERT_EQ(0, searcher_.StopSearch());

  std::map<std::string, int> kinds;
  for (const SimulatorLog::Line& line : SimulatorLog::Read(simulator.LogPath())) {
    SCOPED_TRACE(line.kind + " " + line.method + " " + line.target + " from " + line.from);
    ++kinds[line.method];
    bool found = false;
    EXPECT_EQ(client, line.Header("X-AV-Client-Info", &found));
    EXPECT_TRUE(found);
    const std::string unit = line.Header("X-AV-Physical-Unit-Info", &found);
    EXPECT_EQ(physical, ascii ? unit : unit.substr(0, physical.size()));
    EXPECT_TRUE(found);
    const std::string agent = line.Header("User-Agent");
    EXPECT_TRUE(std::regex_match(agent, line.kind == "msearch" ? kSearchAgent : kHttpAgent))
        << agent;
  }
  // The description twice (search and check); the server's and the renderer's
  // GetProtocolInfo at arrival and the server's again at the check.
  EXPECT_GE(kinds["GET"], 2);
  EXPECT_EQ(3, kinds["POST"]);
  EXPECT_GE(kinds["M-SEARCH"], 4);
}

// GSSDP refuses to search again for some seconds after a search began; the search
// must go out all the same.
TEST_F(SearchRequestTest, PolingDiscoveryInTheFirstSecondsSendsASearch) {
  DeviceSimulator simulator({ServerWithEmbeddedRenderer()});
  ASSERT_TRUE(Start());
  // The first search sends three M-SEARCHes from each sender; a fourth from one of
  // them comes from PolingDiscovery.
  ASSERT_TRUE(WaitForSearches(simulator, 2));
  searcher_.PolingDiscovery();
  ASSERT_LT(SinceStart(), seconds(5)) << "the premise: still within GSSDP's refusal";
  EXPECT_TRUE(WaitForSearches(simulator, 3));
}

}  // namespace
