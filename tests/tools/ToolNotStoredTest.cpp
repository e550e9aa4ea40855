// tevds search when the library cannot store what it finds: a disk that fills up and a
// file system made read-only during the search. Each device not stored is named on
// standard error, without -v; the count at the end calls none of them present; the
// command ends with the status of a database that could not be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixtures/DatabaseLock.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/peers/Peers.h"
#include "tests/tools/MountedFolder.h"
#include "tests/tools/ToolRun.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::vector<SimulatedDevice> Servers(const std::string& prefix, int count) {
  std::vector<SimulatedDevice> servers;
  for (int i = 0; i < count; ++i) {
    SimulatedDevice server;
    server.udn = "uuid:" + prefix + "-0000-4000-8000-00000000000" + std::to_string(i);
    server.friendlyName = "Server " + std::to_string(i);
    server.source = "http-get:*:audio/mpeg:*";
    servers.push_back(server);
  }
  return servers;
}

std::string NotStored(const char* change, const std::string& udn) {
  return "tevds: warning: the " + std::string(change) + " of " + udn + " was not stored: ";
}

int Interrupt(ToolRun* run) {
  run->Signal(SIGINT);
  return run->Wait();
}

// The disk fills up after the search has started (a database created by the search,
// in WAL mode): every server that appears then is named, with SQLite's error.
TEST(ToolNotStoredTest, ADiskThatFillsUpLeavesEveryDeviceNamed) {
  TempDir folder;
  SmallDisk disk(folder.Path(), 256 * 1024);
  ASSERT_TRUE(disk.mounted());
  ToolRun run({"search", "--db", folder.File("devices.db"), "-i", "lo"});
  ASSERT_TRUE(run.WaitForOutput("searching until stopped")) << run.Both();
  disk.Fill();

  DeviceSimulator simulator(Servers("a1000000", 4));
  for (const std::string& udn : simulator.RootUdns()) {
    EXPECT_TRUE(run.WaitForError(NotStored("arrival", udn) + "database or disk is full (SQLite "
                                                             "result 13)\n"))
        << run.Both();
  }
  EXPECT_EQ(Interrupt(&run), 3) << run.Both();

  EXPECT_THAT(run.Out(), HasSubstr(": 4 devices seen, 0 present, 4 not stored\n"));
  EXPECT_THAT(run.Out(), Not(HasSubstr("  added ")));
  EXPECT_THAT(run.Err(), HasSubstr("tevds: database " + folder.File("devices.db") +
                                   ": the last change of 4 devices could not be stored (the "
                                   "warnings above name them)\n"));
}

// Three servers are recorded; then the database's folder becomes read-only, they leave
// and two more appear. None of the five changes is stored: each is named, and the
// three that left are not called present, although their rows still say so.
TEST(ToolNotStoredTest, AFileSystemMadeReadOnlyLeavesEveryChangeNamed) {
  TestDatabase database;  // in the rollback journal
  const std::string db = database.Path();
  auto leaving = std::make_unique<DeviceSimulator>(Servers("b1000000", 3));
  const std::vector<std::string> left = leaving->RootUdns();
  ToolRun run({"search", "--db", db, "-i", "lo"});
  for (const std::string& udn : left) {
    ASSERT_TRUE(run.WaitForOutput("  added    " + udn)) << run.Both();
  }

  ReadOnlyMount readOnly(db.substr(0, db.rfind('/')));
  ASSERT_TRUE(readOnly.mounted());
  ASSERT_EQ(leaving->Terminate(), 0);
  DeviceSimulator::Options elsewhere;
  elsewhere.firstAddress = "127.0.2.1";
  DeviceSimulator arriving(Servers("b2000000", 2), elsewhere);
  for (const std::string& udn : left) {
    EXPECT_TRUE(run.WaitForError(NotStored("departure", udn))) << run.Both();
  }
  for (const std::string& udn : arriving.RootUdns()) {
    EXPECT_TRUE(run.WaitForError(NotStored("arrival", udn))) << run.Both();
  }
  EXPECT_EQ(Interrupt(&run), 3) << run.Both();

  EXPECT_THAT(run.Out(), HasSubstr(": 5 devices seen, 0 present, 5 not stored\n"));
  EXPECT_THAT(run.Out(), Not(HasSubstr("  removed ")));
}

// Another program holds the write lock for far longer than the library's retries
// (set short here) while two recorded servers leave: the first departure is said to
// wait, and once the lock goes both are stored and nothing is counted as not stored.
TEST(ToolNotStoredTest, AChangeThatWaitedForALockCountsOnceItIsStored) {
  TestDatabase database;
  TempDir folder;
  const std::string settings = folder.File("settings.reg");
  std::ofstream(settings) << "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmor Corporation\\ZEMRA Media "
                             "plus\\Platform\\TEVDsDLL]\r\n\"dbrc\"=dword:00000002\r\n"
                             "\"dbri\"=dword:00000014\r\n";
  auto leaving = std::make_unique<DeviceSimulator>(Servers("c1000000", 2));
  const std::vector<std::string> left = leaving->RootUdns();
  ToolRun run({"search", "--db", database.Path(), "-i", "lo", "--settings", settings});
  for (const std::string& udn : left) {
    ASSERT_TRUE(run.WaitForOutput("  added    " + udn)) << run.Both();
  }

  DatabaseLock lock(database.Path(), DatabaseLock::kImmediate);
  ASSERT_EQ(leaving->Terminate(), 0);
  EXPECT_TRUE(run.WaitForError("tevds: warning: the departure of " + left[0] +
                               " is not stored yet: database is locked (SQLite result 5) after 3 "
                               "tries 20 ms apart"))
      << run.Both();
  lock.Release();
  for (const std::string& udn : left) {
    EXPECT_TRUE(run.WaitForOutput("  removed  " + udn)) << run.Both();
  }
  EXPECT_EQ(Interrupt(&run), 0) << run.Both();

  EXPECT_THAT(run.Err(),
              HasSubstr("tevds: warning: the departure of " + left[0] + " was stored after "));
  EXPECT_THAT(run.Out(), HasSubstr(": 2 devices seen, 0 present\n"));
}

}  // namespace
