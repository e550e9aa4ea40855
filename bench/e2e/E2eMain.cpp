// tevds-bench-e2e: the whole-process benchmarks, each measured side by side in one
// run inside one private network namespace (tests/netns/netns-run --veth).
//
//   discovery  for each size N: a fleet of N simulated media servers (100 Source
//              entries each, over several simulator processes and addresses); then,
//              in turns, the reference control point (tevds-refcp: time until all N
//              answered GetProtocolInfo) and the library (tevds-bench-host: time until
//              all N were recorded, with their capabilities), each a fresh process;
//              the ratio of the medians, and the time per device; and what each
//              search cost: main-loop turns per device (the reference's loop, the
//              component thread's), datagrams the kernel dropped on the process's
//              sockets, the component thread's CPU time, RSS per device and the
//              time to stop.
//   memory     RSS of the library idle (searching, nothing found), at each N, and
//              across cycles of devices leaving and arriving again.
//   stop       StopSearch idle, right after N devices, and while a handler waits on
//              a device that answers GetProtocolInfo late.
//
// It prints progress on standard error and writes the results as Markdown tables to
// --output (default: standard output).
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/e2e/SimulatorFleet.h"
#include "bench/support/BenchEnvironment.h"
#include "components/controlpoint/ComponentLimits.h"
#include "tests/support/fixtures/TempDir.h"
#include "tests/support/peers/ChildProcess.h"

namespace {

using Fields = std::map<std::string, double>;

struct Options {
  std::vector<int> sizes = {200, 1000, 10000};
  int processes = 10;
  int entries = 100;
  int runs = 3;
  int cycles = 100;
  int cycleDevices = 100;
  std::string journal = "wal";
  std::string output;
  // After the simulators are ready, their devices' own announcements still echo for
  // a few seconds; a control point started then would find devices by them rather
  // than by its search.
  int settleMs = 5000;
  // How long each control point may take to find every device; the reference's
  // (0: the same).
  int timeoutSeconds = 300;
  int referenceTimeoutSeconds = 0;
};

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream parts(text);
  std::string part;
  while (std::getline(parts, part, ',')) sizes.push_back(atoi(part.c_str()));
  return sizes;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    std::string value = argv[i + 1];
    if (name == "--sizes") {
      options->sizes = ParseSizes(value);
    } else if (name == "--processes") {
      options->processes = atoi(value.c_str());
    } else if (name == "--entries") {
      options->entries = atoi(value.c_str());
    } else if (name == "--runs") {
      options->runs = atoi(value.c_str());
    } else if (name == "--cycles") {
      options->cycles = atoi(value.c_str());
    } else if (name == "--cycle-devices") {
      options->cycleDevices = atoi(value.c_str());
    } else if (name == "--journal") {
      options->journal = value;
    } else if (name == "--output") {
      options->output = value;
    } else if (name == "--settle-ms") {
      options->settleMs = atoi(value.c_str());
    } else if (name == "--timeout") {
      options->timeoutSeconds = atoi(value.c_str());
    } else if (name == "--reference-timeout") {
      options->referenceTimeoutSeconds = atoi(value.c_str());
    } else {
      return false;
    }
  }
  if (options->referenceTimeoutSeconds == 0) {
    options->referenceTimeoutSeconds = options->timeoutSeconds;
  }
  return argc % 2 == 1 && options->runs > 0 && options->processes > 0;
}

// "RESULT a=1 b=2.5" as {a: 1, b: 2.5}.
Fields ParseResult(const std::string& line) {
  Fields fields;
  std::stringstream words(line);
  std::string word;
  while (words >> word) {
    size_t equals = word.find('=');
    if (equals != std::string::npos)
      fields[word.substr(0, equals)] = atof(word.c_str() + equals + 1);
  }
  return fields;
}

std::string Seconds(double milliseconds) {
  char text[32];
  snprintf(text, sizeof text, "%.2f s", milliseconds / 1000);
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Runs `argv` to its end and returns the fields of its RESULT line (empty when it
// printed none). While it runs, `fleet` (if any) is drained.
Fields RunForResult(const std::vector<std::string>& argv, const std::string& errors,
                    SimulatorFleet* fleet, std::chrono::seconds limit) {
  ChildProcess::Options io;
  io.stderrPath = errors;
  ChildProcess child(argv, io);
  Fields fields;
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (fleet != nullptr) fleet->Drain();
    if (child.ReadLine(&line, std::chrono::milliseconds(200))) {
      if (line.rfind("RESULT ", 0) == 0) fields = ParseResult(line);
      continue;
    }
    if (!child.Running()) break;
  }
  child.Stop(SIGTERM, std::chrono::seconds(10));
  if (fields.empty())
    fprintf(stderr, "  %s gave no result: %s\n", argv[0].c_str(), ReadFile(errors).c_str());
  return fields;
}

class Bench {
 public:
  explicit Bench(const Options& options) : options_(options) {}

  int Run();

 private:
  void RunDiscovery(int devices);
  void ReportDiscovery(int devices, const std::vector<Fields>& references,
                       const std::vector<Fields>& libraries);
  void RunIdle();
  void RunCycles();
  void RunSlowDevice();
  Fields RunReference(int devices, SimulatorFleet* fleet);
  // `devices`: how many the search is to find (MaxDevices is raised beyond its
  // default for more).
  Fields RunLibrary(const std::vector<std::string>& arguments, SimulatorFleet* fleet,
                    int devices = 0, const std::string& interfaces = "tv0");
  void Settle(SimulatorFleet* fleet) const;
  std::string FreshDatabase();
  void WriteRegistry(const std::string& interfaces, const std::string& database, int devices);
  std::string Report() const;

  const Options options_;
  TempDir folder_;
  int databases_ = 0;
  std::ostringstream discovery_;
  std::ostringstream cost_;
  std::ostringstream memory_;
  std::ostringstream stop_;
  long idleRss_ = 0;
};

void Bench::Settle(SimulatorFleet* fleet) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.settleMs);
  while (std::chrono::steady_clock::now() < end) {
    fleet->Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string Bench::FreshDatabase() {
  std::string path = folder_.File("tevds-" + std::to_string(++databases_) + ".db");
  sqlite3* database = nullptr;
  sqlite3_open(path.c_str(), &database);
  std::string schema = ReadFile(std::string(TEVDS_SOURCE_DIR) + "/schema/server.sql");
  std::string journal = "PRAGMA journal_mode=" + options_.journal + ";";
  char* message = nullptr;
  if (sqlite3_exec(database, (journal + schema).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    fprintf(stderr, "schema: %s\n", message != nullptr ? message : "?");
    sqlite3_free(message);
  }
  sqlite3_close(database);
  return path;
}

// The fleet puts a thousand devices or more behind each address, which the
// component's limits per SSDP sender take for a flood: those are raised out of the
// way. The library's other settings stay at their defaults (the limits per HTTP
// host too, as libsoup's own do for the reference).
const char* const kFleetLimits[] = {"NewDevicesPerSecond", "NewDeviceBurst", "DevicesPerSource",
                                    "QueuedFetchesPerSource"};

// A .reg file's quoted text: backslashes and quotes escaped.
std::string RegText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

void Bench::WriteRegistry(const std::string& interfaces, const std::string& database, int devices) {
  std::string path = folder_.File("registry.reg");
  std::ofstream file(path, std::ios::trunc);
  file << "Windows Registry Editor Version 5.00\r\n\r\n"
       << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Database]\r\n"
       << "\"Path\"=" << RegText(database) << "\r\n\r\n"
       << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint]\r\n"
       << "\"Interfaces\"=\"" << interfaces << "\"\r\n";
  for (const char* limit : kFleetLimits) file << "\"" << limit << "\"=dword:000f4240\r\n";
  // A search of more devices than the default bound of a search needs room for them.
  if (devices > static_cast<int>(ComponentLimits().maxDevices)) {
    char value[16];
    snprintf(value, sizeof value, "%08x", static_cast<unsigned>(devices));
    file << "\"MaxDevices\"=dword:" << value << "\r\n";
  }
  file.close();
  setenv("TEVDS_REGISTRY_FILE", path.c_str(), 1);
}

Fields Bench::RunReference(int devices, SimulatorFleet* fleet) {
  return RunForResult({TEVDS_REFCP_PATH, "--interface", "tv0", "--count", std::to_string(devices),
                       "--timeout", std::to_string(options_.referenceTimeoutSeconds)},
                      folder_.File("refcp.err"), fleet,
                      std::chrono::seconds(options_.referenceTimeoutSeconds + 30));
}

Fields Bench::RunLibrary(const std::vector<std::string>& arguments, SimulatorFleet* fleet,
                         int devices, const std::string& interfaces) {
  WriteRegistry(interfaces, FreshDatabase(), devices);
  // TEVDS_BENCH_HOST_PREFIX runs the library's process under a profiler, e.g.
  // "perf record -g -o /tmp/host.perf" or "valgrind --tool=callgrind".
  std::vector<std::string> argv;
  std::stringstream prefix(
      getenv("TEVDS_BENCH_HOST_PREFIX") != nullptr ? getenv("TEVDS_BENCH_HOST_PREFIX") : "");
  for (std::string word; prefix >> word;) argv.push_back(word);
  argv.push_back(TEVDS_BENCH_HOST_PATH);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunForResult(argv, folder_.File("host.err"), fleet, std::chrono::seconds(7200));
}

void Bench::RunIdle() {
  fprintf(stderr, "idle search\n");
  // Searching on loopback, where no device is, the library stays idle.
  Fields idle = RunLibrary({"--idle-ms", "3000"}, nullptr, 0, "lo");
  idleRss_ = static_cast<long>(idle["rss_kb"]);
  memory_ << "| idle (searching, nothing found) | " << idleRss_ / 1024.0 << " MiB | |\n";
  stop_ << "| idle | " << idle["stop_ms"] << " ms |\n";
}

// The median of `field` over `runs`, each divided by that run's `per` (the devices
// it found) when given; 0 when no run has it.
double MedianOf(const std::vector<Fields>& runs, const char* field, const char* per = nullptr) {
  std::vector<double> values;
  for (const Fields& run : runs) {
    auto value = run.find(field);
    if (value == run.end()) continue;
    if (per == nullptr) {
      values.push_back(value->second);
    } else if (run.count(per) != 0 && run.at(per) > 0) {
      values.push_back(value->second / run.at(per));
    }
  }
  return BenchEnvironment::Median(values);
}

// The runs of `runs` that found all `devices` (`found` is the field that says how
// many they found).
std::vector<Fields> Complete(const std::vector<Fields>& runs, const char* found, int devices) {
  std::vector<Fields> complete;
  for (const Fields& run : runs) {
    if (run.count(found) != 0 && run.at(found) == devices) complete.push_back(run);
  }
  return complete;
}

void Bench::RunDiscovery(int devices) {
  fprintf(stderr, "discovery of %d devices\n", devices);
  SimulatorFleet::Plan plan;
  plan.devices = devices;
  plan.processes = std::min(options_.processes, std::max(1, devices / 20));
  plan.entries = options_.entries;
  SimulatorFleet fleet(plan);
  std::string error;
  if (!fleet.Start(&error)) {
    fprintf(stderr, "  %s\n", error.c_str());
    discovery_ << "| " << devices << " | simulators failed to start | | | | | |\n";
    return;
  }
  Settle(&fleet);
  std::vector<Fields> references;
  std::vector<Fields> libraries;
  for (int run = 0; run < options_.runs; ++run) {
    Fields ref = RunReference(devices, &fleet);
    Fields lib = RunLibrary(
        {"--expect", std::to_string(devices), "--timeout", std::to_string(options_.timeoutSeconds)},
        &fleet, devices);
    fprintf(stderr,
            "  run %d: reference %.0f ms (%g answered, %g dropped), library %.0f ms (%g recorded, "
            "%g dropped)\n",
            run + 1, ref["all_ms"], ref["answered"], ref["dropped"], lib["all_ms"], lib["recorded"],
            lib["dropped"]);
    if (!ref.empty()) {
      ref["rss_growth_kb"] = ref["rss_kb"] - ref["rss_before_kb"];
      references.push_back(ref);
    }
    if (!lib.empty()) {
      lib["rss_growth_kb"] = lib["rss_kb"] - idleRss_;
      libraries.push_back(lib);
    }
  }
  ReportDiscovery(devices, references, libraries);
}

void Bench::ReportDiscovery(int devices, const std::vector<Fields>& references,
                            const std::vector<Fields>& libraries) {
  const std::vector<Fields> referenceComplete = Complete(references, "answered", devices);
  const std::vector<Fields> libraryComplete = Complete(libraries, "recorded", devices);
  // A search that lost answers finds the rest only when the devices announce
  // themselves again: what each had after its time-out is told instead.
  auto time = [this](const std::vector<Fields>& all, const std::vector<Fields>& complete,
                     const char* found, const char* what, int timeout) {
    if (!complete.empty()) {
      std::string text = Seconds(MedianOf(complete, "all_ms"));
      if (complete.size() != all.size()) {
        text += " (" + std::to_string(complete.size()) + "/" + std::to_string(all.size()) +
                " runs complete)";
      }
      return text;
    }
    double fewest = all.empty() ? 0 : all.front().at(found);
    for (const Fields& run : all) fewest = std::min(fewest, run.at(found));
    return "incomplete: " + std::to_string(static_cast<int>(fewest)) + " " + what + " in " +
           std::to_string(timeout) + " s";
  };
  auto perDevice = [devices](const std::vector<Fields>& complete) {
    if (complete.empty()) return std::string();
    char text[32];
    snprintf(text, sizeof text, "%.2f ms", MedianOf(complete, "all_ms") / devices);
    return std::string(text);
  };
  std::string ratio;
  if (!referenceComplete.empty() && !libraryComplete.empty()) {
    char text[32];
    snprintf(text, sizeof text, "%.2f×",
             MedianOf(libraryComplete, "all_ms") / MedianOf(referenceComplete, "all_ms"));
    ratio = text;
  }
  discovery_ << "| " << devices << " | "
             << time(references, referenceComplete, "answered", "answered",
                     options_.referenceTimeoutSeconds)
             << " | "
             << time(libraries, libraryComplete, "recorded", "recorded", options_.timeoutSeconds)
             << " | " << ratio << " | " << perDevice(referenceComplete) << " | "
             << perDevice(libraryComplete) << " | "
             << (libraryComplete.empty() ? "" : Seconds(MedianOf(libraryComplete, "first_ms")))
             << " |\n";
  // The cost of each search, over every run that gave a result, per device it found.
  char row[512];
  snprintf(row, sizeof row,
           "| %d | %.2f / %.2f | %.0f / %.0f | %.3f ms | %.1f / %.1f KiB | %.2f / %.2f ms |\n",
           devices, MedianOf(references, "turns", "answered"),
           MedianOf(libraries, "turns", "recorded"), MedianOf(references, "dropped"),
           MedianOf(libraries, "dropped"), MedianOf(libraries, "component_cpu_ms", "recorded"),
           MedianOf(references, "rss_growth_kb", "answered"),
           MedianOf(libraries, "rss_growth_kb", "recorded"), MedianOf(references, "stop_ms"),
           MedianOf(libraries, "stop_ms"));
  cost_ << row;
  // Memory and StopSearch at this size: the complete runs, else the last incomplete
  // one at the count it reached.
  std::vector<Fields> measured = libraryComplete;
  std::string when = std::to_string(devices) + " devices";
  if (measured.empty()) {
    if (libraries.empty()) return;
    measured = {libraries.back()};
    when = std::to_string(static_cast<int>(libraries.back().at("recorded"))) + " of " + when +
           " (search incomplete)";
  }
  const double rssKb = MedianOf(measured, "rss_kb");
  const double found = MedianOf(measured, "recorded");
  snprintf(row, sizeof row, "| at %s | %.1f MiB | %+.1f MiB over idle, %.1f KiB per device |\n",
           when.c_str(), rssKb / 1024.0, (rssKb - idleRss_) / 1024.0,
           found > 0 ? (rssKb - idleRss_) / found : 0.0);
  memory_ << row;
  snprintf(row, sizeof row, "| right after %s | %.2f ms |\n", when.c_str(),
           MedianOf(measured, "stop_ms"));
  stop_ << row;
}

void Bench::RunCycles() {
  fprintf(stderr, "%d cycles of %d devices\n", options_.cycles, options_.cycleDevices);
  SimulatorFleet::Plan plan;
  plan.devices = options_.cycleDevices;
  plan.processes = 1;
  plan.entries = options_.entries;
  SimulatorFleet fleet(plan);
  std::string error;
  if (!fleet.Start(&error)) {
    fprintf(stderr, "  %s\n", error.c_str());
    return;
  }
  // A minute a cycle: a cycle that takes longer has lost a device.
  const int timeout = 60 * options_.cycles + 120;
  Fields cycles = RunLibrary({"--expect", std::to_string(options_.cycleDevices), "--cycles",
                              std::to_string(options_.cycles), "--simulator",
                              std::to_string(fleet.Pid(0)), "--timeout", std::to_string(timeout)},
                             &fleet);
  if (cycles.empty()) {
    memory_ << "| cycles of " << options_.cycleDevices << " devices | no result | |\n";
    return;
  }
  if (cycles["complete"] != 1) {
    fprintf(stderr, "  cycle %g of %d did not complete: %g devices present\n", cycles["cycles"] + 1,
            options_.cycles, cycles["recorded"]);
  }
  char row[512];
  snprintf(row, sizeof row,
           "| after %g of %d cycles of %d devices leaving and arriving%s | %.1f MiB | %+.1f MiB "
           "since the first cycle (%g datagrams dropped by the kernel) |\n",
           cycles["cycles"], options_.cycles, options_.cycleDevices,
           cycles["complete"] == 1 ? "" : " (the next one did not complete)",
           cycles["rss_kb"] / 1024.0, (cycles["rss_kb"] - cycles["rss_cycle_first_kb"]) / 1024.0,
           cycles["dropped"]);
  memory_ << row;
}

void Bench::RunSlowDevice() {
  fprintf(stderr, "stop while a handler waits on a slow device\n");
  SimulatorFleet::Plan plan;
  plan.devices = 1;
  plan.processes = 1;
  plan.entries = options_.entries;
  plan.delayMs = 10000;
  SimulatorFleet fleet(plan);
  std::string error;
  if (!fleet.Start(&error)) {
    fprintf(stderr, "  %s\n", error.c_str());
    return;
  }
  // The device is found within a second; its answer would take ten, the library
  // waits at most its scpcto setting (3 s by default) for it.
  Fields slow = RunLibrary({"--stop-after-ms", "1500"}, &fleet);
  stop_ << "| while a handler waits for a GetProtocolInfo answer (device answers after 10 s, "
           "scpcto 3 s) | "
        << slow["stop_ms"] << " ms |\n";
}

std::string Bench::Report() const {
  std::ostringstream report;
  report << "### Discovery: all recorded (library) against all answered (reference control "
            "point)\n\n"
         << "Simulated media servers with " << options_.entries
         << " Source entries each; medians of " << options_.runs << " runs; database in "
         << options_.journal << " journal mode on a real file.\n\n"
         << "| devices | reference | library | ratio | reference per device | library per device "
            "| library's first device |\n|---|---|---|---|---|---|---|\n"
         << discovery_.str() << "\n### The cost of a search: reference / library\n\n"
         << "Medians over every run, per device the run found. Loop turns: the turns of the "
            "reference's main loop and of the component thread's until the last device; kernel "
            "drops: datagrams the kernel dropped on the process's UDP sockets, their receive "
            "buffers full; CPU: the component thread's; RSS: the reference's growth during its "
            "search, the library's over its idle search; stop: the reference's control point "
            "and context released, the library's StopSearch.\n\n"
         << "| devices | loop turns per device | kernel drops | component thread CPU per device "
            "| RSS per device | stop |\n|---|---|---|---|---|---|\n"
         << cost_.str() << "\n### Memory (RSS of the library's process)\n\n"
         << "| when | RSS | change |\n|---|---|---|\n"
         << memory_.str() << "\n### StopSearch\n\n| when | time |\n|---|---|\n"
         << stop_.str();
  report << "\nThe library runs at its default settings but for its per-sender limits "
            "(NewDevicesPerSecond, NewDeviceBurst, DevicesPerSource, QueuedFetchesPerSource), "
            "raised to 1,000,000: the simulators put up to "
         << (options_.sizes.empty()
                 ? 0
                 : *std::max_element(options_.sizes.begin(), options_.sizes.end())) /
                std::max(1, options_.processes)
         << " devices behind each address. A size beyond the default MaxDevices ("
         << ComponentLimits().maxDevices << ") raises MaxDevices to the size.\n";
  return report.str();
}

int Bench::Run() {
  RunIdle();
  for (int devices : options_.sizes) RunDiscovery(devices);
  if (options_.cycles > 0) RunCycles();
  RunSlowDevice();
  std::string report = Report();
  if (options_.output.empty()) {
    fputs(report.c_str(), stdout);
  } else {
    std::ofstream(options_.output, std::ios::trunc) << report;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: tevds-bench-e2e [--sizes 200,1000,10000] [--processes P] [--entries E] "
            "[--runs R] [--cycles K] [--cycle-devices D] [--journal wal|delete] "
            "[--settle-ms MS] [--timeout S] [--reference-timeout S] [--output FILE]\n");
    return 2;
  }
  if (!BenchEnvironment::RequirePrivateNetwork("tevds-bench-e2e")) return 2;
  return Bench(options).Run();
}
