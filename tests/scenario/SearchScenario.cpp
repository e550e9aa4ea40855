/*
 * Runs the real searcher against a fake component and turns its asynchronous work into points a
 * test can wait for. Start() waits for the event sink, the search call and the first maintenance
 * pass, then hands over to Drain(). The statement log in recorder_ is the shared evidence:
 * Drain(), Handled() and MaintenancePasses() all read progress from the SQL text found there.
 */
#include "tests/scenario/SearchScenario.h"

#include "db/ServerStatements.h"

namespace {

const wchar_t kSentinelPrefix[] = L"uuid:drain-sentinel-";

}  // namespace

SearchScenario::SearchScenario()
    : liveBefore_(FakeObject::LiveCount()),
      component_(new FakeComponent()),
      searcher_(new DeviceSearcher()),
      drains_(0) {}

void SearchScenario::TearDown() {
  searcher_.reset();
  // The searcher goes first, while the component it works with still exists. Both must go here,
  // because the members are destroyed only after the count below is checked.
  component_.reset();
  EXPECT_EQ(FakeObject::LiveCount(), liveBefore_);
}

testing::AssertionResult SearchScenario::Start() {
  if (searcher_->StartSearch(&host_) != 0) return testing::AssertionFailure() << "not started";
  if (!SearchFinder().WaitForConnections(1)) {
    return testing::AssertionFailure() << "the event sink was not connected";
  }
  if (!SearchFinder().WaitForCalls(FakeFinder::Op::kBeginSearch, 1)) {
    return testing::AssertionFailure() << "the search was not begun";
  }
  // The first maintenance item is queued once the maintenance thread runs; the pass
  // has begun when its first query shows.
  if (!WaitFor([this] { return MaintenancePasses() > 0; })) {
    return testing::AssertionFailure() << "no maintenance pass ran";
  }
  // The pass has begun, so the sentinel queues behind it. An earlier drain could return before the
  // pass was even queued.
  return Drain();
}

testing::AssertionResult SearchScenario::Drain(std::chrono::milliseconds limit) {
  if (!SearchFinder().WaitForEvents(limit)) {
    return testing::AssertionFailure() << "the fake did not deliver its events";
  }
  // The log keeps old statements, so a repeated name would match an earlier drain's query and end
  // the wait at once.
  std::wstring sentinel = kSentinelPrefix + std::to_wstring(++drains_);
  if (searcher_->CheckDeviceConnection(sentinel.c_str()) != 0) {
    return testing::AssertionFailure() << "no search is started";
  }
  if (!recorder_.WaitForStatement(MakeConnectionCheckQuery(sentinel), limit)) {
    return testing::AssertionFailure() << "the worker did not reach the sentinel";
  }
  return testing::AssertionSuccess();
}

std::vector<std::wstring> SearchScenario::Handled() const {
  std::vector<std::wstring> handled;
  for (const std::wstring& statement : recorder_.Statements()) {
    if (statement.find(kSentinelPrefix) == std::wstring::npos) handled.push_back(statement);
  }
  return handled;
}

size_t SearchScenario::MaintenancePasses() const {
  size_t passes = 0;
  for (const std::wstring& statement : recorder_.Statements()) {
    // The prefix is exactly 16 characters; compare() clips shorter statements, which then simply
    // differ.
    if (statement.compare(0, 16, L"SELECT datetime(") == 0) ++passes;
  }
  return passes;
}

ComPtr<FakeDevice> SearchScenario::Server(const wchar_t* udn, const wchar_t* source) {
  ComPtr<FakeDevice> device = FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1", udn);
  device->AddService(FakeService::ConnectionManager(source, L""));
  return device;
}
