// The simulator's handling of its configuration and of where it runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"
#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::seconds;

// exitCode is -1 when the process did not exit by itself, for instance when a signal ended it;
// errors is what it wrote to standard error.
struct RunResult {
  int exitCode;
  std::string errors;
};

// Starts the program directly instead of through DeviceSimulator, so that a run that fails at
// start-up can be judged by its exit status and messages. `folder` is declared first and thus
// outlives `process`, whose output goes into it.
RunResult RunSimulator(const std::string& config) {
  TempDir folder;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the child opens it.
  std::ofstream(folder.File("devices.conf")) << config;
  ChildProcess::Options io;
  io.stdoutPath = folder.File("stdout.txt");
  io.stderrPath = folder.File("stderr.txt");
  ChildProcess process({DeviceSimulator::ProgramPath(), "--config", folder.File("devices.conf")},
                       io);
  // A simulator that accepts its configuration serves until a signal, so a bad text that got
  // through would show up here as a failed wait.
  EXPECT_TRUE(process.WaitForExit(seconds(20)));
  std::ifstream errors(folder.File("stderr.txt"));
  return {WIFEXITED(process.Status()) ? WEXITSTATUS(process.Status()) : -1,
          std::string((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>())};
}

TEST(SimulatorConfigTest, RejectsBadConfigurationsNamingTheProblem) {
  struct Case {
    const char* config;
    const char* message;
  };
  // Each text is paired with a part of the message expected for it. With embedded=a the sole
  // device is embedded in itself, so no root remains. status:404 lacks the second number and fails
  // on its form; status:99:10 has both and fails on the range, as 99 is below 100.
  const Case cases[] = {
      {"[a]\nudn=uuid:1\n", "needs the key 'type'"},
      {"[a]\ntype=MediaServer:1\ncolour=blue\n", "unknown key 'colour'"},
      {"[a]\ntype=MediaServer:1\nfault=sometimes\n", "fault must be"},
      {"[a]\ntype=MediaServer:1\nfault=http:200\n", "not a number from 300 to 599"},
      {"[a]\ntype=MediaServer:1\nfault=soap:x\n", "'x' is not a number"},
      {"[a]\ntype=MediaServer:1\ncm=3\n", "cm must be 1, 2 or none"},
      {"[a]\ntype=MediaServer:1\ndelay=-5\n", "delay"},
      {"[a]\ntype=MediaServer:1\nembedded=b\n", "embeds unknown device 'b'"},
      {"[a]\ntype=MediaServer:1\nembedded=c\n[b]\ntype=MediaServer:1\nembedded=c\n"
       "[c]\ntype=MediaServer:1\n",
       "embedded more than once"},
      {"[a]\ntype=MediaServer:1\nembedded=a\n", "no root device"},
      {"[a]\ntype=MediaServer:1\nembedded=b\n[b]\ntype=MediaServer:1\naddress=127.0.1.9\n",
       "address and port belong to root devices"},
      {"[a]\ntype=MediaServer:1\nsource=bad \\escape\n", "source"},
      {"[a]\ntype=MediaServer:1\ndescription=sometimes\n", "description must be"},
      {"[a]\ntype=MediaServer:1\ndescription=status:404\n", "description must be"},
      {"[a]\ntype=MediaServer:1\ndescription=status:99:10\n", "not a number from 100 to 599"},
      {"[a]\ntype=MediaServer:1\ndescription=redirect:\n", "description must be"},
      {"[a]\ntype=MediaServer:1\nanswer=sometimes\n", "answer must be"},
      {"[a]\ntype=MediaServer:1\nanswer=large:0\n", "not a number from 1"},
      {"[a]\ntype=MediaServer:1\nanswer=gzip:x\n", "'x' is not a number"},
      {"[a]\ntype=MediaServer:1\nanswer=redirect:\n", "answer must be"},
      {"[a]\ntype=MediaServer:1\nanswer=drip\nfault=garbage\n", "both a fault and a hostile"},
      {"[a]\ntype=MediaServer:1\nanswersWithNewUdn=maybe\n", "must be true or false"},
      {"[a]\ntype=MediaServer:1\nentries=-1\n", "entries"},
      {"[a]\ntype=MediaServer:1\nmadeUpSenders=5\nnewUdnsPerSecond=5\n",
       "madeUpSenders needs madeUpFrom"},
      {"[a]\ntype=MediaServer:1\nmadeUpAddresses=borrowed\n", "assigned or unassigned"},
      {"[a]\ntype=MediaServer:1\nembedded=b\n[b]\ntype=MediaServer:1\nlocation=http://x/\n",
       "location belongs to root devices"},
      {"not a key file\n", "devices.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    RunResult result = RunSimulator(c.config);
    // Status 1 is a failed start-up; 2 would mean that the namespace check had ended the run
    // before the configuration was read.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
  }
}

TEST(SimulatorConfigTest, WrittenConfigurationKeepsEveryCharacterOfTheTexts) {
  SimulatedDevice device;
  device.udn = "uuid:5e000000-0000-4000-8000-000000000901";
  device.friendlyName = " Name with ends ";
  // In memory this is a\b, c with a single backslash. A backslash starts an escape in the file, so
  // the text survives only if it is escaped on writing and restored on reading.
  device.source = "a\\b, c";
  device.sink = "tab\there";
  DeviceSimulator sim({device});
  // The texts are read back over HTTP, so they have passed through the written file, its parsing
  // and the XML of the answers.
  std::string description = HttpProbe::Get(sim.DescriptionUrl(device.udn)).body;
  EXPECT_EQ(XmlText::Text(description, "friendlyName"), " Name with ends ");
  for (const std::string& service : XmlText::Elements(description, "service")) {
    std::string control =
        HttpProbe::Resolve(sim.DescriptionUrl(device.udn), XmlText::Text(service, "controlURL"));
    HttpResponse response =
        HttpProbe::GetProtocolInfo(control, XmlText::Text(service, "serviceType"));
    EXPECT_EQ(XmlText::Text(response.body, "Source"), "a\\b, c");
    EXPECT_EQ(XmlText::Text(response.body, "Sink"), "tab\there");
  }
}

TEST(SimulatorConfigTest, EveryPeerRefusesToStartOutsideAPrivateNamespace) {
  const char* marker = getenv("TEVDS_NETNS");
  // Copied because the pointer from getenv may no longer be valid once the variable is changed.
  std::string saved = marker != nullptr ? marker : "";
  unsetenv("TEVDS_NETNS");
  SimulatedDevice device;
  EXPECT_THROW(DeviceSimulator({device}), std::runtime_error);
  EXPECT_THROW(MiniDlnaPeer(), std::runtime_error);
  EXPECT_THROW(GMediaRenderPeer(), std::runtime_error);
  EXPECT_THROW(PrivateNetwork::Require(), std::runtime_error);
  // The simulator checks for itself too, before reading any option.
  RunResult result = RunSimulator("[a]\ntype=MediaServer:1\n");
  // The configuration is acceptable here, so the refusal comes from the namespace check, which has
  // a status of its own.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.errors.find("refusing to run outside a private network namespace"),
            std::string::npos)
      << result.errors;
  // Later tests in this process may start peers too and need the marker back.
  setenv("TEVDS_NETNS", saved.c_str(), 1);
  EXPECT_NO_THROW(PrivateNetwork::Require());
}

}  // namespace
