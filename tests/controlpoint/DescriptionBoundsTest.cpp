// Description loading is bounded: an answer is given up at its error status, at the
// size limit or at the finder's time-out, whatever the device sends; a URL asked for
// twice at once is fetched once; and no host gets more connections than its share.
// Seen through FetchDevice, which loads the way the search does.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/DeviceTexts.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr LONG kTimeoutMs = 1500;
constexpr DWORD kSizeLimit = 4096;

std::string Description(const char* udn) {
  DeviceTexts::Device device;
  device.udn = udn;
  device.friendlyName = "Bounded";
  device.controlUrl = "/control";
  return DeviceTexts::Description(device);
}

// A description of exactly `size` bytes: the document, padded with blanks.
std::string DescriptionOfSize(size_t size) {
  std::string text = Description("uuid:b0000000-0000-4000-8000-000000000001");
  text.append(size - text.size(), ' ');
  return text;
}

class DescriptionBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    harness_->Registry().SetDword(L"MaxDescriptionBytes", kSizeLimit);
    harness_->Registry().SetDword(L"FetchesPerHost", 1);
    finder_ = harness_->CreateFinder();
    ASSERT_EQ(S_OK, finder_->SetTimeout(kTimeoutMs));
  }

  HRESULT Fetch(const std::string& path) {
    ComPtr<ICpDevice> device;
    return CpCalls::Fetch(finder_.Get(), server_.Url(path), &device);
  }

  std::unique_ptr<FinderHarness> harness_;
  ComPtr<ICpFinder> finder_;
  ScriptedHttpServer server_;
};

struct AnswerCase {
  const char* what;
  ScriptedHttpServer::Reply reply;
  HRESULT expected;
};

class DescriptionAnswerTest : public DescriptionBoundsTest,
                              public testing::WithParamInterface<AnswerCase> {};

TEST_P(DescriptionAnswerTest, EndsAtTheFirstBoundItMeets) {
  server_.Set("/d.xml", GetParam().reply);
  const auto started = steady_clock::now();
  EXPECT_EQ(GetParam().expected, Fetch("/d.xml"));
  EXPECT_LT(std::chrono::duration_cast<milliseconds>(steady_clock::now() - started).count(),
            kTimeoutMs + 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DescriptionAnswerTest,
    testing::Values(
        AnswerCase{"at the size limit",
                   ScriptedHttpServer::Ok("text/xml", DescriptionOfSize(kSizeLimit)), S_OK},
        AnswerCase{"one byte beyond it",
                   ScriptedHttpServer::Ok("text/xml", DescriptionOfSize(kSizeLimit + 1)),
                   CP_E_BAD_RESPONSE},
        AnswerCase{
            "announced beyond it",
            ScriptedHttpServer::Raw("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n<root"),
            CP_E_BAD_RESPONSE},
        AnswerCase{"without end", ScriptedHttpServer::Stream(std::string(1000, ' '), 0),
                   CP_E_BAD_RESPONSE},
        AnswerCase{"error status with a large body",
                   ScriptedHttpServer::Status(404, std::string(1 << 20, 'x')), CP_E_HTTP_STATUS},
        AnswerCase{"a byte a while", ScriptedHttpServer::Stream(" ", 100), CP_E_UNREACHABLE}),
    CaseName());

// A URL asked for twice at once is fetched once; asked for again afterwards (by the
// same interface, as FetchDevice asks), it is fetched afresh.
TEST_F(DescriptionBoundsTest, AUrlAskedForTwiceAtOnceIsFetchedOnce) {
  ScriptedHttpServer::Reply slow =
      ScriptedHttpServer::Ok("text/xml", Description("uuid:b0000000-0000-4000-8000-000000000002"));
  slow.delayMs = 300;
  server_.Set("/d.xml", slow);
  auto first = std::async(std::launch::async, [this] { return Fetch("/d.xml"); });
  auto second = std::async(std::launch::async, [this] { return Fetch("/d.xml"); });
  EXPECT_EQ(S_OK, first.get());
  EXPECT_EQ(S_OK, second.get());
  EXPECT_EQ(1u, server_.RequestsFor("/d.xml").size());
  EXPECT_EQ(S_OK, Fetch("/d.xml"));
  EXPECT_EQ(2u, server_.RequestsFor("/d.xml").size());
}

TEST_F(DescriptionBoundsTest, AHostGetsNoMoreConnectionsThanItsShare) {
  std::vector<std::future<HRESULT>> fetches;
  for (int i = 0; i < 3; ++i) {
    const std::string path = "/d" + std::to_string(i) + ".xml";
    ScriptedHttpServer::Reply slow = ScriptedHttpServer::Ok(
        "text/xml", Description("uuid:b0000000-0000-4000-8000-000000000003"));
    slow.delayMs = 200;
    server_.Set(path, slow);
    fetches.push_back(std::async(std::launch::async, [this, path] { return Fetch(path); }));
  }
  for (auto& fetch : fetches) EXPECT_EQ(S_OK, fetch.get());
  EXPECT_EQ(1u, server_.MostRequestsAtOnce());
}

// A host that never accepts the connection (its address is no one's: the network
// asks for its owner in vain) holds none of the places to send and read: with room
// for one, a fetch from a live host beside it is served while it still waits. The
// live one used to wait for it to time out.
TEST_F(DescriptionBoundsTest, AHostThatNeverAcceptsTheConnectionHoldsNoneOfThePlacesToRead) {
  harness_->Registry().SetDword(L"ParallelFetches", 1);
  ComPtr<ICpFinder> finder = harness_->CreateFinder();
  ASSERT_EQ(S_OK, finder->SetTimeout(kTimeoutMs));
  server_.Set("/d.xml", ScriptedHttpServer::Ok(
                            "text/xml", Description("uuid:b0000000-0000-4000-8000-000000000004")));
  auto nowhere = std::async(std::launch::async, [&finder] {
    ComPtr<ICpDevice> device;
    return CpCalls::Fetch(finder.Get(), "http://10.77.99.1:49152/d.xml", &device);
  });
  std::this_thread::sleep_for(milliseconds(200));
  ComPtr<ICpDevice> device;
  EXPECT_EQ(S_OK, CpCalls::Fetch(finder.Get(), server_.Url("/d.xml"), &device));
  EXPECT_EQ(std::future_status::timeout, nowhere.wait_for(milliseconds(0)))
      << "the live host was served only after the one that never answers";
  EXPECT_EQ(CP_E_UNREACHABLE, nowhere.get());
}

}  // namespace
