#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "tests/scenario/SearchScenario.h"
#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/SanitizerBuild.h"

namespace {

using Texts = std::vector<std::wstring>;

// The load: 10,000 arrivals and departures of 500 devices, handled in about ten
// seconds here. ThreadSanitizer makes the worker's database work about four times
// slower, so its build queues a quarter of the events, for the same 500 devices. On
// Windows, as the tests run it under Wine, each handler's database connection costs
// ten times as much (every file lock is a call to the wineserver): a tenth.
const size_t kDevices = 500;
#if defined(_WIN32)
const size_t kEvents = 1000;
#else
const size_t kEvents = kUnderThreadSanitizer ? 2500 : 10000;
#endif

// A fixed pseudo-random sequence of arrivals and departures of kDevices root
// devices (servers and renderers by turns). Each arrival collects the device's
// protocolInfo once, and the nth collection of a device answers lists of its own
// (or, now and then, fails), so the capability rows tell which collection came last.
class Load {
 public:
  struct Event {
    size_t device;
    bool arrival;
  };

  Load() {
    uint32_t state = 20240611u;
    for (size_t i = 0; i < kEvents; ++i) {
      state = state * 1103515245u + 12345u;
      events_.push_back(Event{(state >> 8) % kDevices, (state >> 20) % 10 < 7});
    }
    for (size_t d = 0; d < kDevices; ++d) MakeDevice(d);
  }

  // Scripts every device for `finder` and queues one outcome per arrival.
  void Script(FakeFinder& finder) {
    std::vector<int> arrivals(kDevices, 0);
    for (const Event& event : events_) {
      if (!event.arrival) continue;
      int nth = ++arrivals[event.device];
      if (Fails(event.device, nth)) {
        managers_[event.device]->QueueOutcome(FakeService::Outcome::Failure(CP_E_UNREACHABLE));
      } else {
        ComPtr<FakeActionResult> lists = FakeActionResult::ProtocolInfo(
            Source(event.device, nth).c_str(), Sink(event.device, nth).c_str());
        managers_[event.device]->QueueOutcome(FakeService::Outcome::Success(lists.Get()));
      }
    }
    for (const ComPtr<FakeDevice>& device : devices_) finder.AddDevice(device);
  }

  // Posts events [begin, end) to `finder`'s event thread, in order.
  void Post(FakeFinder& finder, size_t begin, size_t end) const {
    for (size_t i = begin; i < end; ++i) {
      const std::wstring& udn = udns_[events_[i].device];
      if (events_[i].arrival) {
        finder.PostDeviceAppeared(udn.c_str());
      } else {
        finder.PostDeviceDisappeared(udn.c_str());
      }
    }
  }

  // The host's callbacks for the first `handled` events: each arrival is announced,
  // each departure of a recorded device reported, in event order.
  Texts ExpectedCalls(size_t handled) const {
    Texts calls;
    std::vector<bool> recorded(kDevices, false);
    for (size_t i = 0; i < handled; ++i) {
      const Event& event = events_[i];
      const std::wstring& udn = udns_[event.device];
      if (event.arrival) {
        calls.push_back((recorded[event.device] ? L"updated " : L"added ") + udn);
        recorded[event.device] = true;
      } else if (recorded[event.device]) {
        calls.push_back(L"removed " + udn);
      }
    }
    return calls;
  }

  // The database and the devices after the first `handled` events: one row per
  // device that arrived, its status from its last event, its connection_status and
  // capability rows from its last collection and its last successful one.
  void ExpectConsistent(const TestDatabase& database, size_t handled) const {
    std::vector<Expected> expected(kDevices);
    for (size_t i = 0; i < handled; ++i) {
      Expected& device = expected[events_[i].device];
      if (!events_[i].arrival) {
        if (device.arrivals > 0) device.status = "0";
        continue;
      }
      ++device.arrivals;
      device.status = "1";
      bool fails = Fails(events_[i].device, device.arrivals);
      device.connectionStatus = fails ? "1" : "0";
      if (!fails) device.lastCollected = device.arrivals;
    }

    std::map<std::string, TestDatabase::Row> rows;
    for (const TestDatabase::Row& row :
         database.Query("SELECT uuid, status, connection_status FROM server_tbl WHERE uuid LIKE "
                        "'uuid:load-%'")) {
      EXPECT_TRUE(rows.emplace(*row[0], row).second) << "two rows for " << *row[0];
    }
    std::map<std::string, std::vector<std::string>> capabilities;
    for (const TestDatabase::Row& row :
         database.Query("SELECT s.uuid, c.direction, c.capability_order, c.protocolInfo FROM "
                        "server_capability_tbl c JOIN server_tbl s ON s.server_id = c.server_id "
                        "ORDER BY c.rowid")) {
      capabilities[*row[0]].push_back(*row[1] + "|" + *row[2] + "|" + *row[3]);
    }
    EXPECT_EQ(database.Value("SELECT count(*) FROM server_capability_tbl WHERE server_id NOT IN "
                             "(SELECT server_id FROM server_tbl)"),
              "0");

    size_t recorded = 0;
    for (size_t d = 0; d < kDevices; ++d) {
      SCOPED_TRACE(Utf8(udns_[d]));
      const Expected& device = expected[d];
      EXPECT_EQ(managers_[d]->CallCount(FakeService::Op::kCallAction), device.arrivals);
      auto row = rows.find(Utf8(udns_[d]));
      if (device.arrivals == 0) {
        EXPECT_TRUE(row == rows.end());
        continue;
      }
      ++recorded;
      ASSERT_TRUE(row != rows.end());
      EXPECT_EQ(row->second[1], device.status);
      EXPECT_EQ(row->second[2], device.connectionStatus);
      EXPECT_EQ(capabilities[Utf8(udns_[d])], CapabilityRowsOf(d, device.lastCollected));
    }
    EXPECT_EQ(rows.size(), recorded);
  }

 private:
  struct Expected {
    int arrivals = 0;
    int lastCollected = 0;  // 0: none yet
    std::string status;
    std::string connectionStatus;
  };

  void MakeDevice(size_t d) {
    bool server = d % 2 == 0;
    udns_.push_back(L"uuid:load-" + std::to_wstring(d));
    ComPtr<FakeDevice> device =
        FakeDevice::Typed(server ? L"urn:schemas-upnp-org:device:MediaServer:1"
                                 : L"urn:schemas-upnp-org:device:MediaRenderer:1",
                          udns_.back().c_str());
    ComPtr<FakeService> manager = FakeService::ConnectionManager(L"", L"");
    device->AddService(manager);
    devices_.push_back(device);
    managers_.push_back(manager);
  }

  static bool Fails(size_t device, int nth) { return (device + nth) % 5 == 0; }
  static std::wstring Source(size_t device, int nth) {
    return L"http-get:*:audio/x-" + std::to_wstring(device) + L"-" + std::to_wstring(nth) + L":*";
  }
  // Renderers answer a Sink entry too.
  static std::wstring Sink(size_t device, int nth) {
    return device % 2 == 0 ? std::wstring() : L"http-get:*:audio/L16:" + std::to_wstring(nth);
  }
  std::vector<std::string> CapabilityRowsOf(size_t device, int nth) const {
    if (nth == 0) return {};
    std::vector<std::string> rows;
    std::wstring sink = Sink(device, nth);
    if (!sink.empty()) rows.push_back("0|0|" + Utf8(sink));
    rows.push_back("1|0|" + Utf8(Source(device, nth)));
    return rows;
  }

  std::vector<Event> events_;
  std::vector<std::wstring> udns_;
  std::vector<ComPtr<FakeDevice>> devices_;
  std::vector<ComPtr<FakeService>> managers_;
};

class LoadScenarioTest : public SearchScenario {};

TEST_F(LoadScenarioTest, QueuedArrivalsAndDeparturesLeaveTheDatabaseConsistent) {
  Load load;
  load.Script(SearchFinder());
  ASSERT_TRUE(Start());

  load.Post(SearchFinder(), 0, kEvents);
  ASSERT_TRUE(Drain(kLoadLimit));

  load.ExpectConsistent(database_, kEvents);
  EXPECT_EQ(host_.Calls(), load.ExpectedCalls(kEvents));
}

// StopSearch while the worker is inside a handler: the write in hand (kept busy by
// another connection) gives up once the stop is signalled, the handler walks no
// further embedded device, and no queued item is handled after it.
TEST_F(LoadScenarioTest, StopSearchInTheMiddleWaitsForTheHandlerInProgressOnly) {
  registry_.SetDword(L"dbrc", 1000000);
  registry_.SetDword(L"dbri", 5);
  // Most of the load is still queued when the stop comes.
  const size_t handled = kEvents / 5;
  Load load;
  load.Script(SearchFinder());
  ComPtr<FakeDevice> stopper = Server(L"uuid:stopper");
  stopper->AddEmbeddedDevice(Server(L"uuid:stopper-first"));
  stopper->AddEmbeddedDevice(Server(L"uuid:stopper-second"));
  SearchFinder().AddDevice(stopper);
  std::promise<void> entered;
  std::promise<void> locked;
  std::shared_future<void> lockedSignal = locked.get_future().share();
  host_.SetHook([&entered, lockedSignal](const std::wstring& call) {
    if (call != L"added uuid:stopper") return;
    entered.set_value();
    lockedSignal.wait_for(kWaitForLimit);
  });
  ASSERT_TRUE(Start());

  load.Post(SearchFinder(), 0, handled);
  SearchFinder().PostDeviceAppeared(L"uuid:stopper");
  load.Post(SearchFinder(), handled, kEvents);
  ASSERT_EQ(entered.get_future().wait_for(kLoadLimit), std::future_status::ready);
  DatabaseLock lock(database_.Path(), DatabaseLock::kImmediate);
  locked.set_value();
  ASSERT_TRUE(recorder_.WaitForBusyTries(1, kWaitForLimit));

  EXPECT_EQ(searcher_->StopSearch(), 0);

  // The write in hand was the first embedded device's: the BEGIN IMMEDIATE of its
  // transaction, which wrote nothing of it.
  std::vector<StatementRecorder::Record> records = recorder_.Records();
  ASSERT_GE(records.size(), 1u);
  const std::wstring& last = records.back().text;
  EXPECT_EQ(last, L"BEGIN IMMEDIATE");
  EXPECT_EQ(records.back().result, 5);
  for (const StatementRecorder::Record& record : records) {
    EXPECT_EQ(record.text.find(L"uuid:stopper-first"), std::wstring::npos) << Utf8(record.text);
    EXPECT_EQ(record.text.find(L"uuid:stopper-second"), std::wstring::npos) << Utf8(record.text);
  }
  Texts expected = load.ExpectedCalls(handled);
  expected.push_back(L"added uuid:stopper");
  EXPECT_EQ(host_.Calls(), expected);
  lock.Release();
  load.ExpectConsistent(database_, handled);
  EXPECT_TRUE(HasServerRow(database_, "uuid:stopper"));
  EXPECT_FALSE(HasServerRow(database_, "uuid:stopper-first"));
  EXPECT_FALSE(HasServerRow(database_, "uuid:stopper-second"));
}

}  // namespace
