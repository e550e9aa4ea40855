// The reader of a context's search socket: every datagram a turn finds is read in
// that turn, each is handed on exactly as GSSDP hands it on, and what the kernel
// dropped is counted.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "components/controlpoint/GObjectRef.h"
#include "components/controlpoint/SsdpReader.h"
#include "components/controlpoint/SsdpSockets.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

// An ssdp:alive of device `n`.
std::string Alive(int n) {
  return "NOTIFY * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nCache-Control: max-age=1800\r\n"
         "NT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nUSN: uuid:5ead0000-0000-4000-8000-" +
         std::to_string(100000 + n) +
         "::upnp:rootdevice\r\nLocation: http://127.0.0.1:9/d.xml\r\n\r\n";
}

// An answer to a search for upnp:rootdevice from device `n`.
std::string Answer(int n) {
  return "HTTP/1.1 200 OK\r\nCache-Control: max-age=1800\r\nST: upnp:rootdevice\r\n"
         "USN: uuid:5ead0000-0000-4000-8000-" +
         std::to_string(100000 + n) +
         "::upnp:rootdevice\r\nLocation: http://127.0.0.1:9/d.xml\r\n\r\n";
}

// A GSSDP client on loopback with a reader of its search socket, in the test
// thread's main context, and what its "message-received" handed on.
class SsdpReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    PrivateNetwork::Require();
    GError* error = nullptr;
    client_ = GObjectRef<GSSDPClient>::Adopt(
        gssdp_client_new_full("lo", nullptr, 0, GSSDP_UDA_VERSION_1_0, &error));
    ASSERT_TRUE(client_) << (error != nullptr ? error->message : "");
    g_signal_connect(client_.Get(), "message-received", G_CALLBACK(&SsdpReaderTest::OnMessage),
                     this);
    // As the component's contexts have: room for the answers sent at once.
    SsdpSockets::EnlargeReceiveBuffers(PrivateNetwork::kLoopbackAddress);
    reader_ = std::make_unique<SsdpReader>(client_.Get());
    sender_ = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender_, 0);
    in_addr loopback{};
    inet_pton(AF_INET, PrivateNetwork::kLoopbackAddress, &loopback);
    ASSERT_EQ(0, setsockopt(sender_, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback));
  }
  void TearDown() override {
    reader_.reset();
    if (sender_ >= 0) close(sender_);
    if (client_) g_signal_handlers_disconnect_by_data(client_.Get(), this);
  }

  // Sends `datagram` to the client's search socket, or to the SSDP group on lo.
  void Send(const std::string& datagram, bool toGroup = false) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port =
        htons(static_cast<uint16_t>(toGroup ? 1900 : gssdp_client_get_port(client_.Get())));
    inet_pton(AF_INET, toGroup ? "239.255.255.250" : PrivateNetwork::kLoopbackAddress,
              &to.sin_addr);
    ASSERT_EQ(static_cast<ssize_t>(datagram.size()),
              sendto(sender_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to));
  }
  // One main-loop turn, once the socket has something to read.
  void Turn() {
    usleep(20000);
    g_main_context_iteration(nullptr, FALSE);
  }
  int SearchSocket() {
    return SsdpSockets::BoundTo(PrivateNetwork::kLoopbackAddress,
                                gssdp_client_get_port(client_.Get()));
  }

  static void OnMessage(GSSDPClient*, const char* from, guint, int type,
                        SoupMessageHeaders* headers, gpointer self) {
    auto* test = static_cast<SsdpReaderTest*>(self);
    test->types_.push_back(type);
    test->from_.push_back(from);
    const char* usn = soup_message_headers_get_one(headers, "USN");
    test->usns_.push_back(usn != nullptr ? usn : "");
  }

  GObjectRef<GSSDPClient> client_;
  std::unique_ptr<SsdpReader> reader_;
  int sender_ = -1;
  std::vector<int> types_;
  std::vector<std::string> from_;
  std::vector<std::string> usns_;
};

TEST_F(SsdpReaderTest, ATurnReadsEveryAnswerWaitingUpToItsBatch) {
  constexpr int kAnswers = 1000;
  for (int n = 0; n < kAnswers; ++n) Send(Answer(n));
  Turn();
  // GSSDP's own source reads one datagram a turn; the reader the rest, up to its
  // batch.
  EXPECT_GE(types_.size(), SsdpReader::DatagramsPerTurn);
  for (int turn = 0; turn < 3 && types_.size() < static_cast<size_t>(kAnswers); ++turn) Turn();
  ASSERT_EQ(static_cast<size_t>(kAnswers), types_.size());
  // In the order they were sent, each once.
  for (int n = 0; n < kAnswers; ++n) {
    EXPECT_EQ("uuid:5ead0000-0000-4000-8000-" + std::to_string(100000 + n) + "::upnp:rootdevice",
              usns_[n]);
    EXPECT_EQ(1, types_[n]);
    EXPECT_EQ(PrivateNetwork::kLoopbackAddress, from_[n]);
  }
  // All but the one a turn that GSSDP read.
  EXPECT_GE(reader_->Read(), static_cast<uint64_t>(kAnswers) - 4);
}

TEST_F(SsdpReaderTest, ATurnReadsEveryAnnouncementWaitingUpToItsBatch) {
  constexpr int kAnnouncements = 600;
  for (int n = 0; n < kAnnouncements; ++n) Send(Alive(n), true);
  Turn();
  EXPECT_GE(types_.size(), SsdpReader::DatagramsPerTurn);
  for (int turn = 0; turn < 3 && types_.size() < static_cast<size_t>(kAnnouncements); ++turn) {
    Turn();
  }
  ASSERT_EQ(static_cast<size_t>(kAnnouncements), types_.size());
  for (int n = 0; n < kAnnouncements; ++n) {
    EXPECT_EQ(2, types_[n]);
    EXPECT_EQ("uuid:5ead0000-0000-4000-8000-" + std::to_string(100000 + n) + "::upnp:rootdevice",
              usns_[n]);
  }
}

TEST_F(SsdpReaderTest, EachDatagramIsHandedOnAsGssdpHandsItOn) {
  struct Case {
    const char* name;
    std::string datagram;
    int type;  // -1: not handed on
  };
  const Case cases[] = {
      {"a search answer", Answer(1), 1},
      {"an announcement",
       "NOTIFY * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nNT: upnp:rootdevice\r\n"
       "NTS: ssdp:alive\r\nUSN: uuid:x::upnp:rootdevice\r\nLocation: http://127.0.0.1:9/\r\n\r\n",
       2},
      {"a search",
       "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\nMan: \"ssdp:discover\"\r\n"
       "ST: ssdp:all\r\nMX: 3\r\n\r\n",
       0},
      {"an error answer", "HTTP/1.1 404 Not Found\r\nUSN: uuid:x\r\n\r\n", -1},
      {"another method", "GET * HTTP/1.1\r\nUSN: uuid:x\r\n\r\n", -1},
      {"a path of its own", "NOTIFY /x HTTP/1.1\r\nUSN: uuid:x\r\n\r\n", -1},
      {"HTTP/1.0", "NOTIFY * HTTP/1.0\r\nUSN: uuid:x\r\n\r\n", -1},
      {"an unfinished head", "HTTP/1.1 200 OK\r\nUSN: uuid:x\r\n", -1},
      {"no HTTP at all", std::string("\x01\x02\x03\r\n\r\n", 7), -1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    types_.clear();
    // Two copies in one turn: GSSDP reads the first, the reader the second.
    Send(test.datagram);
    Send(test.datagram);
    Turn();
    if (test.type < 0) {
      EXPECT_TRUE(types_.empty());
    } else {
      EXPECT_EQ((std::vector<int>{test.type, test.type}), types_);
    }
  }
}

TEST_F(SsdpReaderTest, WhatTheKernelDropsIsCounted) {
  const int fd = SearchSocket();
  ASSERT_GE(fd, 0);
  // The smallest buffer the kernel gives holds a few datagrams.
  int bytes = 1;
  ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
  EXPECT_EQ(0u, reader_->Dropped());
  for (int n = 0; n < 200; ++n) Send(Answer(n));
  const uint32_t dropped = reader_->Dropped();
  EXPECT_GT(dropped, 0u);
  for (int turn = 0; turn < 3; ++turn) Turn();
  EXPECT_EQ(200u, types_.size() + dropped);
}

}  // namespace
