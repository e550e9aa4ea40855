/*
 * Writes the device list to a key file, starts the simulator on it, then steers it with signals
 * and follows it by the words it prints on standard output. The constructor reads up to READY and
 * fills udns_ and roots_ on the way, so lookups work once it returns. The signal methods read from
 * the same pipe up to the word they expect and drop the lines before it, so a word passed over is
 * gone for later waits. Ending goes through ChildProcess::Stop, which keeps the wait status, so
 * the destructor may call Terminate again after Terminate or Kill.
 */
#include "tests/support/peers/DeviceSimulator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/peers/PrivateNetwork.h"

namespace {

// A value in GKeyFile's escaping: backslashes, line breaks and tabs escaped, and
// spaces at either end kept with \s.
std::string Escape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
      // Only the outer spaces change: " a b " becomes "\sa b\s", and a value of one space becomes
      // a single "\s".
      out += "\\s";
    } else {
      out += c;
    }
  }
  return out;
}

// Flattens the device tree into key file groups named d1, d2 and so on. A root with one embedded
// device takes d1 and its child d2, yet [d2] is written first, and [d1] then refers to it with
// "embedded=d2;". Text and numbering accumulate in the object, so it serves one configuration.
class ConfigWriter {
 public:
  std::string Write(const std::vector<SimulatedDevice>& roots) {
    for (const SimulatedDevice& root : roots) Device(root);
    return out_.str();
  }

 private:
  std::string Device(const SimulatedDevice& device) {
    std::string id = "d" + std::to_string(++count_);
    std::vector<std::string> children;
    // Children are written before this device's header: all groups share one stream, and a child's
    // header in the middle would claim the parent's remaining keys.
    for (const SimulatedDevice& child : device.embedded) children.push_back(Device(child));
    out_ << "[" << id << "]\n";
    Key("type", device.type);
    Key("udn", device.udn);
    Key("friendlyName", device.friendlyName);
    Key("manufacturer", device.manufacturer);
    Key("modelName", device.modelName);
    Key("dlnaDoc", device.dlnaDoc);
    for (const auto& [key, value] : device.info) Key(key, value);
    List("services", device.services);
    Key("cm", device.cm);
    // These two keys are written even when empty, so the simulator finds an empty value rather
    // than a missing key.
    Key("source", device.source, true);
    Key("sink", device.sink, true);
    Key("fault", device.fault);
    // For the numeric fields 0 means unset and leaves no line.
    if (device.delayMs != 0) Key("delay", std::to_string(device.delayMs));
    Key("address", device.address);
    if (device.port != 0) Key("port", std::to_string(device.port));
    if (device.entries != 0) Key("entries", std::to_string(device.entries));
    Key("controlUrl", device.controlUrl);
    Key("urlBase", device.urlBase);
    Key("description", device.description);
    Key("answer", device.answer);
    Key("location", device.location);
    if (device.newUdnsPerSecond != 0)
      Key("newUdnsPerSecond", std::to_string(device.newUdnsPerSecond));
    if (device.answersWithNewUdn) Key("answersWithNewUdn", "true");
    if (device.madeUpSenders != 0) Key("madeUpSenders", std::to_string(device.madeUpSenders));
    Key("madeUpFrom", device.madeUpFrom);
    // Only false is written; the key's absence stands for true.
    if (!device.madeUpAssigned) Key("madeUpAddresses", "unassigned");
    Key("vanish", device.vanish);
    List("embedded", children);
    out_ << "\n";
    return id;
  }

  void Key(const std::string& key, const std::string& value, bool evenEmpty = false) {
    if (!value.empty() || evenEmpty) out_ << key << "=" << Escape(value) << "\n";
  }

  void List(const std::string& key, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out_ << key << "=";
    // Each item is escaped by itself and ends with a separator, the last one too: {"a", "b"} gives
    // "a;b;".
    for (const std::string& item : items) out_ << Escape(item) << ";";
    out_ << "\n";
  }

  std::ostringstream out_;
  int count_ = 0;
};

// Empty fields between tabs are kept, but getline yields nothing after a final tab: a DEVICE line
// whose address is empty splits into 3 fields, not 4, and WaitForReady skips it.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

}  // namespace

DeviceSimulator::DeviceSimulator(const std::vector<SimulatedDevice>& roots)
    : DeviceSimulator(roots, Options()) {}

DeviceSimulator::DeviceSimulator(const std::vector<SimulatedDevice>& roots,
                                 const Options& options) {
  // Checked before anything is written or started, so no device is announced outside a private
  // namespace.
  PrivateNetwork::Require();
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // simulator opens the file.
  std::ofstream(ConfigPath(), std::ios::trunc) << ConfigText(roots);
  std::string workDir = folder_.File("work");
  mkdir(workDir.c_str(), 0700);
  std::vector<std::string> argv = {ProgramPath(),
                                   "--config",
                                   ConfigPath(),
                                   "--log",
                                   LogPath(),
                                   "--work-dir",
                                   workDir,
                                   "--interface",
                                   options.iface,
                                   "--message-delay",
                                   std::to_string(options.messageDelayMs)};
  std::string first = options.firstAddress;
  // On lo the argument is left out unless the caller gave an address, and the simulator's own
  // default applies.
  if (first.empty() && options.iface != "lo") first = "10.77.1.1";
  if (!first.empty()) {
    argv.push_back("--first-address");
    argv.push_back(first);
  }
  if (options.sharedContext) argv.push_back("--shared-context");
  if (!options.watchInterface.empty()) {
    argv.push_back("--watch-interface");
    argv.push_back(options.watchInterface);
  }
  if (options.announceRate > 0) {
    argv.push_back("--announce-rate");
    argv.push_back(std::to_string(options.announceRate));
  }
  // Standard output stays a pipe, which the waits for READY and the other words need; standard
  // error goes to a file so that Errors() can quote it.
  ChildProcess::Options io;
  io.stderrPath = folder_.File("stderr.txt");
  process_ = std::make_unique<ChildProcess>(argv, io);
  WaitForReady(options.readyTimeout);
}

DeviceSimulator::~DeviceSimulator() {
  // A simulator that ends badly (a crash, a sanitizer report, byebyes not seen)
  // fails the test that used it, unless the test killed it on purpose.
  int code = Terminate();
  if (!killed_ && code != 0)
    ADD_FAILURE() << "tevds-devsim ended with status " << code << ": " << Errors();
}

void DeviceSimulator::WaitForReady(std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a steady flow of DEVICE lines cannot stretch the wait.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // ReadLine also fails at the end of the output, so a simulator that dies during start-up is
    // reported without sitting out the time-out.
    if (left.count() <= 0 || !process_->ReadLine(&line, left)) break;
    if (line == "READY") return;
    std::vector<std::string> fields = SplitTabs(line);
    // The fields are the tag, UDN, description URL and address; other lines are ignored. udns_
    // keeps the order of arrival, which the map, sorted by UDN, would lose.
    if (fields.size() == 4 && fields[0] == "DEVICE") {
      udns_.push_back(fields[1]);
      roots_[fields[1]] = {fields[2], fields[3]};
    }
  }
  // Stopping first lets Errors() read everything the program wrote. As the constructor throws, the
  // destructor does not run and adds no test failure of its own.
  process_->Stop(SIGKILL, std::chrono::seconds(5));
  throw std::runtime_error("tevds-devsim did not become ready: " + Errors());
}

bool DeviceSimulator::Leave(std::chrono::milliseconds timeout) {
  return SignalAndWaitFor(SIGUSR1, "WITHDRAWN", timeout);
}

bool DeviceSimulator::Return(std::chrono::milliseconds timeout) {
  return SignalAndWaitFor(SIGUSR2, "READY", timeout);
}

bool DeviceSimulator::LeaveAndReturn(std::chrono::milliseconds timeout) {
  // Both signals go out before any reading, so the second does not wait for the devices to leave.
  if (kill(process_->Pid(), SIGUSR1) != 0 || kill(process_->Pid(), SIGUSR2) != 0) return false;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The order matters: waiting for READY first would read past WITHDRAWN and drop it. Both waits
  // share one deadline, so `timeout` covers the pair.
  return WaitForLine("WITHDRAWN", deadline) && WaitForLine("READY", deadline);
}

bool DeviceSimulator::SignalAndWaitFor(int signal, const std::string& expected,
                                       std::chrono::milliseconds timeout) {
  if (kill(process_->Pid(), signal) != 0) return false;
  return WaitForLine(expected, std::chrono::steady_clock::now() + timeout);
}

bool DeviceSimulator::WaitForLine(const std::string& expected,
                                  std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (true) {
    // The cast rounds down, so less than a millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !process_->ReadLine(&line, left)) return false;
    if (line == expected) return true;
  }
}

std::string DeviceSimulator::DescriptionUrl(const std::string& udn) const {
  return roots_.at(udn).first;
}

std::string DeviceSimulator::Address(const std::string& udn) const { return roots_.at(udn).second; }

std::string DeviceSimulator::Errors() const {
  std::ifstream file(folder_.File("stderr.txt"));
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

int DeviceSimulator::Terminate(std::chrono::milliseconds timeout) {
  int status = process_->Stop(SIGTERM, timeout);
  // An exit with status 3 gives 3; an end by SIGKILL, signal 9, gives 137, which cannot pass for
  // success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Vanish and ComeBack send the same signal and differ only in the word they wait for, so calls
// must alternate: a second Vanish in a row would bring the devices back, skip BACK and return
// false.
bool DeviceSimulator::Vanish(std::chrono::milliseconds timeout) {
  return SignalAndWaitFor(SIGHUP, "VANISHED", timeout);
}

bool DeviceSimulator::ComeBack(std::chrono::milliseconds timeout) {
  return SignalAndWaitFor(SIGHUP, "BACK", timeout);
}

void DeviceSimulator::Kill() {
  // Tells the destructor that the non-zero status is intended.
  killed_ = true;
  process_->Stop(SIGKILL, std::chrono::seconds(10));
}

bool DeviceSimulator::Running() { return process_->Running(); }

std::string DeviceSimulator::ConfigText(const std::vector<SimulatedDevice>& roots) {
  // A fresh writer for each call starts the numbering at d1 again.
  return ConfigWriter().Write(roots);
}

std::string DeviceSimulator::ProgramPath() {
  const char* override = getenv("TEVDS_DEVSIM");
  // A variable set to an empty string counts as unset.
  if (override != nullptr && *override != 0) return override;
#ifdef TEVDS_DEVSIM_PATH
  return TEVDS_DEVSIM_PATH;
#else
  // Failing at run time lets the tests build without the simulator, and those that only need
  // ConfigText still work.
  throw std::runtime_error("tevds-devsim is not built (GUPnP missing?) and TEVDS_DEVSIM is unset");
#endif
}
