// The whole library against Debian's real peers, minidlna (a media server) and
// gmediarender (a media renderer): what it records when it finds them, how it
// follows them when they stop and come back, and what a connection check writes.
// The capability rows are compared with what each peer answers to a request of the
// test's own (PeerAnswer): gmediarender's Sink list depends on the GStreamer plugins
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/integration/LibrarySearch.h"
#include "tests/integration/PeerAnswer.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/PeerUtil.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;

// The host of an http:// URL.
std::string HostOf(const std::string& url) {
  const size_t start = url.find("://");
  if (start == std::string::npos) return std::string();
  const size_t end = url.find_first_of(":/", start + 3);
  return url.substr(start + 3, end == std::string::npos ? end : end - start - 3);
}

// The part of an http:// URL after its host: the port and the path.
std::string AfterHost(const std::string& url) {
  return url.substr(url.find(HostOf(url)) + HostOf(url).size());
}

template <typename Peer>
struct PeerKind;

template <>
struct PeerKind<MiniDlnaPeer> {
  static constexpr const char* kDeviceType = "0";
};

template <>
struct PeerKind<GMediaRenderPeer> {
  static constexpr const char* kDeviceType = "1";
};

class RealPeerTest : public LibrarySearch {
 protected:
  // Listening from the start, so that no M-SEARCH of the search is missed.
  SsdpProbe onPeerSide_{PrivateNetwork::kPeerAddress};
  SsdpProbe onLoopback_{PrivateNetwork::kLoopbackAddress};

  std::string Cell(const std::string& udn, const std::string& column) const {
    return ServerCell(database_, udn, column).value_or("NULL");
  }

  // The row of a peer found by the search, with its capability rows: `answer` is
  // what the peer itself answers.
  void ExpectRecorded(const std::string& udn, const std::string& descriptionUrl,
                      const char* deviceType, const std::string& friendlyName,
                      const PeerAnswer& answer) const {
    SCOPED_TRACE(udn);
    EXPECT_EQ(deviceType, Cell(udn, "device_type"));
    EXPECT_EQ(udn, Cell(udn, "root_uuid"));
    EXPECT_EQ(friendlyName, Cell(udn, "friendly_name"));
    EXPECT_EQ("1", Cell(udn, "status"));
    EXPECT_EQ("0", Cell(udn, "connection_status"));
    // A peer on tv1 may announce either end of the veth pair as its address (it
    // names the address of the route back to the searcher); the IP is the host of
    // the description URL the library stored.
    const std::string stored = Cell(udn, "description_uri");
    EXPECT_EQ(AfterHost(descriptionUrl), AfterHost(stored));
    EXPECT_EQ(HostOf(stored), Cell(udn, "ip_address"));
    EXPECT_TRUE(HostOf(stored) == PrivateNetwork::kPeerAddress ||
                HostOf(stored) == PrivateNetwork::kControlPointAddress)
        << stored;
    const std::vector<std::string> rows = CapabilityRows(database_, udn);
    EXPECT_EQ(answer.ExpectedRows(), rows);
    EXPECT_EQ(PeerAnswer::Entries(answer.sink) + PeerAnswer::Entries(answer.source), rows.size());
  }

  // The row and capability rows of `udn`, all columns, for comparing before and
  // after something that must not write.
  std::vector<TestDatabase::Row> Snapshot(const std::string& udn) const {
    std::vector<TestDatabase::Row> rows =
        database_.Query("SELECT * FROM server_tbl WHERE uuid = " + SqlText(udn));
    for (const TestDatabase::Row& row : database_.Query(
             "SELECT c.* FROM server_capability_tbl c JOIN server_tbl s ON s.server_id = "
             "c.server_id WHERE s.uuid = " +
             SqlText(udn) + " ORDER BY c.rowid")) {
      rows.push_back(row);
    }
    return rows;
  }

  // Waits until the search's first M-SEARCHes have gone out: three from each
  // context, tv0's heard on tv1 and lo's on lo.
  testing::AssertionResult WaitForTheFirstSearchToEnd() {
    for (SsdpProbe* probe : {&onPeerSide_, &onLoopback_}) {
      const std::string sender = probe == &onPeerSide_ ? PrivateNetwork::kControlPointAddress
                                                       : PrivateNetwork::kLoopbackAddress;
      const bool ended = probe->WaitForSearches(
          [&](const std::vector<SsdpMessage>& searches) {
            return std::count_if(searches.begin(), searches.end(), [&](const SsdpMessage& search) {
                     return search.from.compare(0, sender.size() + 1, sender + ":") == 0;
                   }) >= 3;
          },
          kWaitForLimit);
      if (!ended) return testing::AssertionFailure() << "fewer than 3 M-SEARCHes from " << sender;
    }
    return testing::AssertionSuccess();
  }

  // Adds a capability row that no peer answers, so that a test can tell stored rows
  // that were replaced from rows that were kept.
  void AddStaleCapability(const std::string& udn) const {
    database_.Exec(
        "INSERT INTO server_capability_tbl (server_id, direction, capability_order, "
        "protocolInfo, last_update) SELECT server_id, 1, 99, 'stale', '2000-01-01 00:00:00' "
        "FROM server_tbl WHERE uuid = " +
        SqlText(udn));
  }
};

// Both peers run before the search starts: the search's first M-SEARCH finds them.
// StopSearch returns while they are still on the network, and nothing comes after.
TEST_F(RealPeerTest, BothPeersAreRecordedWithinFiveSecondsWithTheCapabilitiesTheyAnswer) {
  MiniDlnaPeer server;
  GMediaRenderPeer renderer;
  const PeerAnswer serverAnswer = PeerAnswer::Ask(server.DescriptionUrl());
  const PeerAnswer rendererAnswer = PeerAnswer::Ask(renderer.DescriptionUrl());
  EXPECT_GT(PeerAnswer::Entries(serverAnswer.source), 0u) << "a media server offers sources";

  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitForCall(L"added " + Wide(server.Udn())));
  ASSERT_TRUE(WaitForCall(L"added " + Wide(renderer.Udn())));
  EXPECT_LT(SinceStart(), seconds(5));

  ExpectRecorded(server.Udn(), server.DescriptionUrl(), "0", "tevds minidlna", serverAnswer);
  ExpectRecorded(renderer.Udn(), renderer.DescriptionUrl(), "1", "tevds gmediarender",
                 rendererAnswer);
  // minidlna declares a DLNA device class, which keeps the configured start value
  // (absent: 1); renderers have no enable_collection.
  EXPECT_EQ("1", Cell(server.Udn(), "enable_collection"));
  EXPECT_EQ("NULL", Cell(renderer.Udn(), "enable_collection"));

  const size_t heard = host_.CallCount();
  EXPECT_EQ(2u, heard);
  ASSERT_EQ(0, searcher_.StopSearch());
  const std::vector<TestDatabase::Row> before = Snapshot(server.Udn());
  server.Terminate();
  renderer.Terminate();
  EXPECT_EQ(heard, host_.CallCount()) << "a callback came after StopSearch";
  EXPECT_EQ(before, Snapshot(server.Udn())) << "a write came after StopSearch";
}

template <typename Peer>
class RealPeerLifecycleTest : public RealPeerTest {
 protected:
  typename Peer::Options Options() const {
    typename Peer::Options options;
    options.uuid = uuid_;
    return options;
  }

  const std::string uuid_ = PeerUtil::RandomUuid();
};

using PeerTypes = testing::Types<MiniDlnaPeer, GMediaRenderPeer>;
TYPED_TEST_SUITE(RealPeerLifecycleTest, PeerTypes);

// A peer that says byebye is marked absent, and a check of it finds it absent and
// does nothing; started again with the same UDN it takes the update path, which
// replaces its capability rows.
//
// The peer starts only once the search's first M-SEARCHes are over, so that it is
// found by its announcements alone. minidlna answers a search with the address of
// the route back to the searcher, here the searcher's own (tv0), but announces
// itself with its own (tv1); an answer coming after the announcement of the
// restarted peer would move it to the other address, which the component reports
// as the device leaving and coming back.
TYPED_TEST(RealPeerLifecycleTest, AStoppedPeerIsRemovedAndARestartedOneUpdated) {
  ASSERT_TRUE(this->Start());
  ASSERT_TRUE(this->WaitForTheFirstSearchToEnd());
  auto peer = std::make_unique<TypeParam>(this->Options());
  const std::string udn = peer->Udn();
  const std::wstring wide = this->Wide(udn);
  ASSERT_TRUE(this->WaitForCall(L"added " + wide));
  this->AddStaleCapability(udn);

  peer->Terminate();
  ASSERT_TRUE(this->WaitForCall(L"removed " + wide));
  EXPECT_EQ("0", this->Cell(udn, "status"));

  const size_t mark = this->StatementMark();
  ASSERT_EQ(0, this->searcher_.CheckDeviceConnection(wide.c_str()));
  ASSERT_TRUE(this->Drain());
  EXPECT_EQ(std::vector<std::wstring>(), this->WritesSince(mark));
  EXPECT_EQ(0u, this->CallCount(L"checked " + wide));

  peer.reset();
  peer = std::make_unique<TypeParam>(this->Options());
  const PeerAnswer answer = PeerAnswer::Ask(peer->DescriptionUrl());
  ASSERT_TRUE(this->WaitForCall(L"updated " + wide));
  this->ExpectRecorded(udn, peer->DescriptionUrl(), PeerKind<TypeParam>::kDeviceType,
                       this->Options().friendlyName, answer);
  EXPECT_EQ(std::vector<std::wstring>({L"added " + wide, L"removed " + wide, L"updated " + wide}),
            this->host_.Calls());
}

// A check of a present peer loads it afresh and replaces its capability rows; a check
// of one that vanished without a byebye (its row still present) writes nothing and
// calls no host.
TYPED_TEST(RealPeerLifecycleTest, ACheckReplacesAPresentPeersCapabilitiesAndSkipsAVanishedOne) {
  TypeParam peer(this->Options());
  const std::string udn = peer.Udn();
  const std::wstring wide = this->Wide(udn);
  const PeerAnswer answer = PeerAnswer::Ask(peer.DescriptionUrl());
  ASSERT_TRUE(this->Start());
  ASSERT_TRUE(this->WaitForCall(L"added " + wide));

  // A stored state the check must visibly change: a stale entry, a failed last
  // collection, and a next check pending that a success after a failure clears.
  this->database_.Exec("DELETE FROM server_capability_tbl");
  this->AddStaleCapability(udn);
  this->database_.Exec(
      "UPDATE server_tbl SET connection_status = 5, collection_status = 3, next_check_time = "
      "'2030-01-01 00:00:00', last_update = '2000-01-01 00:00:00' WHERE uuid = " +
      SqlText(udn));
  ASSERT_EQ(0, this->searcher_.CheckDeviceConnection(wide.c_str()));
  ASSERT_TRUE(this->WaitForCall(L"checked " + wide));
  EXPECT_EQ(answer.ExpectedRows(), CapabilityRows(this->database_, udn));
  EXPECT_EQ("0", this->Cell(udn, "connection_status"));
  EXPECT_EQ("NULL", this->Cell(udn, "next_check_time"));
  EXPECT_EQ("2000-01-01 00:00:00", this->Cell(udn, "last_update"));
  EXPECT_EQ("1", this->Cell(udn, "status"));

  peer.Kill();
  const std::vector<TestDatabase::Row> before = this->Snapshot(udn);
  const size_t mark = this->StatementMark();
  ASSERT_EQ(0, this->searcher_.CheckDeviceConnection(wide.c_str()));
  ASSERT_TRUE(this->Drain());
  EXPECT_EQ(std::vector<std::wstring>(), this->WritesSince(mark));
  EXPECT_EQ(before, this->Snapshot(udn));
  EXPECT_EQ(1u, this->CallCount(L"checked " + wide));
}

}  // namespace
