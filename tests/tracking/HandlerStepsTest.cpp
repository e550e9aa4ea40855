// The steps the handlers share (tracking/HandlerSteps.h), seen through the handlers:
// every handler tells the host only through them, so without a host each still does
// all of its work and calls nobody.
#include <functional>
#include <memory>
#include <string>

#include "tests/tracking/HandlerTest.h"
#include "tracking/ConnectionCheck.h"
#include "tracking/DeviceArrival.h"
#include "tracking/DeviceDeparture.h"
#include "tracking/Maintenance.h"

namespace {

const wchar_t kUrl[] = L"http://192.0.2.1:8200/uuid:s1.xml";

struct WorkWithoutAHost {
  const char* handler;
  // Stores what the handler starts from and runs it; the component answers fetches.
  std::function<void(FakeComponent&)> run;
  const char* column;    // of the row uuid:s1 afterwards
  const char* expected;  // its value
};

using HandlerStepsTest = HandlerTest;

TEST_F(HandlerStepsTest, WithoutAHostEveryHandlerDoesItsWorkAndCallsNobody) {
  const char kLongAgo[] = "'2000-01-01 00:00:00'";
  const WorkWithoutAHost cases[] = {
      {"arrival",
       [&](FakeComponent&) {
         finder_->AddDevice(FakeDevice::MediaServer(L"uuid:s1"));
         engine_->HandleDeviceArrival(L"uuid:s1");
       },
       "status", "1"},
      {"departure",
       [&](FakeComponent&) {
         StoreRootRow(database_, 1, "uuid:s1", "0", 1, kLongAgo);
         engine_->HandleDeviceDeparture(L"uuid:s1");
       },
       "status", "0"},
      {"maintenance",
       [&](FakeComponent&) {
         StoreRootRow(database_, 1, "uuid:s1", "0", 0, kLongAgo);
         engine_->HandleMaintenance();
       },
       "status", "2"},
      {"connection check",
       [&](FakeComponent& component) {
         database_.Exec(
             "INSERT INTO server_tbl (server_id, uuid, description_uri, root_uuid, status, "
             "connection_status, last_update) VALUES (1, 'uuid:s1', " +
             SqlText(Utf8(kUrl)) + ", 'uuid:s1', 1, 5, " + kLongAgo + ")");
         component.Finder(0).ScriptFetch(kUrl, FakeDevice::MediaServer(L"uuid:s1").Get());
         EXPECT_EQ(engine_->HandleConnectionCheck(L"uuid:s1"), 0);
       },
       "connection_status", "0"},
  };
  engine_->host = nullptr;
  for (const WorkWithoutAHost& c : cases) {
    SCOPED_TRACE(c.handler);
    database_.Exec("DELETE FROM server_capability_tbl; DELETE FROM server_tbl");
    FakeComponent component;

    c.run(component);

    EXPECT_EQ(ServerCell(database_, "uuid:s1", c.column), c.expected);
  }
  EXPECT_TRUE(host_.Calls().empty());
}

}  // namespace
