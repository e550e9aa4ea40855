// tevds-bench-handler: the cost of recording devices, without a network: the
// arrival handler (HandleDeviceArrival, with the fake control-point component, on a
// real database file) against raw SQLite running the very statements the handler
// ran (taken from the statement observer in a first pass), once in autocommit and
// once in one transaction per device. Google Benchmark times each; the ratios of
// the medians are printed after the runs and, with --results FILE, written there as
// a Markdown table.
//
//   tevds-bench-handler [--servers N] [--source S] [--sink K] [--journal delete|wal]
//                       [--autocommit-servers A] [--repetitions R] [--results FILE]
//                       [Google Benchmark flags]
//
// Defaults: 1000 servers of 100 Source and 20 Sink entries, the schema's own
// (rollback) journal, 3 repetitions; the autocommit replay takes the first 100
// servers only (a commit per statement), and is compared per device. The database
// lives under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchEnvironment.h"
#include "components/tevdb/TevdbObserver.h"
#include "engine/DeviceSearcherImpl.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/fixtures/Utf8.h"

namespace {

struct Settings {
  int servers = 1000;
  int source = 100;
  int sink = 20;
  int autocommitServers = 100;
  int repetitions = 3;
  std::string journal = "delete";
  std::string results;
};

Settings settings;

std::wstring EntryList(const wchar_t* kind, int count, int server) {
  std::wstring list;
  for (int entry = 0; entry < count; ++entry) {
    if (!list.empty()) list += L',';
    list += L"http-get:*:" + std::wstring(kind) + L"/x-bench-" + std::to_wstring(entry) +
            L":DLNA.ORG_PN=BENCH" + std::to_wstring(server % 10) + L";DLNA.ORG_OP=01";
  }
  return list;
}

std::wstring ServerUdn(int server) {
  wchar_t udn[64];
  swprintf(udn, 64, L"uuid:bc000000-0000-4000-8000-%012d", server);
  return udn;
}

// The servers, scripted once for the whole run.
class Servers {
 public:
  Servers() : finder_(FakeFinder::Create()) {
    for (int server = 0; server < settings.servers; ++server) {
      ComPtr<FakeDevice> device = FakeDevice::Typed(L"urn:schemas-upnp-org:device:MediaServer:1",
                                                    ServerUdn(server).c_str());
      device->SetFriendlyName((L"Bench server " + std::to_wstring(server)).c_str())
          .SetFlagA(VARIANT_TRUE)
          .AddService(
              FakeService::ConnectionManager(EntryList(L"audio", settings.source, server).c_str(),
                                             EntryList(L"video", settings.sink, server).c_str()));
      finder_->AddDevice(device);
    }
  }

  // Every server through the arrival handler of a fresh engine; `beforeEach` runs
  // before each handler run.
  void Arrive(const std::function<void()>& beforeEach = nullptr) const {
    DeviceSearcherImpl engine;
    engine.finder = finder_.Get();
    finder_->AddRef();
    for (int server = 0; server < settings.servers; ++server) {
      if (beforeEach) beforeEach();
      engine.HandleDeviceArrival(ServerUdn(server).c_str());
    }
  }

 private:
  ComPtr<FakeFinder> finder_;
};

// The statements of each server's arrival, in UTF-8, from the statement observer.
class StatementCapture : public TevdbStatementObserver {
 public:
  void OnStatement(const std::wstring& text, bool, int32_t) override {
    devices_.back().push_back(Utf8(text));
  }
  void NextDevice() { devices_.emplace_back(); }
  const std::vector<std::vector<std::string>>& Devices() const { return devices_; }

 private:
  std::vector<std::vector<std::string>> devices_;
};

std::unique_ptr<Servers> servers;
StatementCapture capture;

// A database made from the schema in the journal mode of the run.
std::unique_ptr<TestDatabase> FreshDatabase() {
  auto database = std::make_unique<TestDatabase>();
  if (settings.journal != "delete") database->Exec("PRAGMA journal_mode=" + settings.journal);
  return database;
}

bool IsTransactionControl(const std::string& statement) {
  return statement.rfind("BEGIN", 0) == 0 || statement == "COMMIT" || statement == "END" ||
         statement.rfind("ROLLBACK", 0) == 0;
}

void Execute(sqlite3* connection, const std::string& statement) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(connection, statement.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    return;
  }
  while (sqlite3_step(prepared) == SQLITE_ROW) {
  }
  sqlite3_finalize(prepared);
}

// The devices of the autocommit replay: a commit per statement takes a minute or more
// for a thousand devices, so it runs on the first ones only and is compared per device.
int AutocommitDevices() { return std::min(settings.servers, settings.autocommitServers); }

// Replays the captured statements of the first `devices` devices on `path`, each in
// autocommit or each device's in one transaction (the captured transaction
// statements are left out either way).
void Replay(const std::string& path, int devices, bool transactionPerDevice) {
  sqlite3* connection = nullptr;
  sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
  for (int index = 0; index < devices; ++index) {
    const std::vector<std::string>& device = capture.Devices()[static_cast<size_t>(index)];
    if (transactionPerDevice) Execute(connection, "BEGIN IMMEDIATE");
    for (const std::string& statement : device) {
      if (!IsTransactionControl(statement)) Execute(connection, statement);
    }
    if (transactionPerDevice) Execute(connection, "COMMIT");
  }
  sqlite3_close(connection);
}

void PerDevice(benchmark::State& state, int devices) {
  state.SetItemsProcessed(state.iterations() * devices);
}

void BM_ArrivalHandler(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TestDatabase> database = FreshDatabase();
    state.ResumeTiming();
    servers->Arrive();
  }
  PerDevice(state, settings.servers);
}

void BM_RawAutocommit(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TestDatabase> database = FreshDatabase();
    state.ResumeTiming();
    Replay(database->Path(), AutocommitDevices(), false);
  }
  PerDevice(state, AutocommitDevices());
}

void BM_RawTransactionPerDevice(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TestDatabase> database = FreshDatabase();
    state.ResumeTiming();
    Replay(database->Path(), settings.servers, true);
  }
  PerDevice(state, settings.servers);
}

// Keeps the median of each benchmark, for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median" || (settings.repetitions == 1 && !run.error_occurred)) {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto found = medians_.find(name);
    return found != medians_.end() ? found->second : 0;
  }

 private:
  std::map<std::string, double> medians_;
};

bool TakeOption(int* argc, char** argv, const char* name, std::string* value) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (strcmp(argv[i], name) != 0) continue;
    *value = argv[i + 1];
    for (int j = i; j + 2 <= *argc; ++j) argv[j] = argv[j + 2];
    *argc -= 2;
    return true;
  }
  return false;
}

void ReadSettings(int* argc, char** argv) {
  std::string value;
  if (TakeOption(argc, argv, "--servers", &value)) settings.servers = atoi(value.c_str());
  if (TakeOption(argc, argv, "--source", &value)) settings.source = atoi(value.c_str());
  if (TakeOption(argc, argv, "--sink", &value)) settings.sink = atoi(value.c_str());
  if (TakeOption(argc, argv, "--repetitions", &value)) settings.repetitions = atoi(value.c_str());
  if (TakeOption(argc, argv, "--autocommit-servers", &value)) {
    settings.autocommitServers = atoi(value.c_str());
  }
  if (TakeOption(argc, argv, "--journal", &value)) settings.journal = value;
  TakeOption(argc, argv, "--results", &settings.results);
}

void Register() {
  for (auto* bench :
       {benchmark::RegisterBenchmark("ArrivalHandler", BM_ArrivalHandler),
        benchmark::RegisterBenchmark("RawTransactionPerDevice", BM_RawTransactionPerDevice),
        benchmark::RegisterBenchmark("RawAutocommit", BM_RawAutocommit)}) {
    bench->Iterations(1)
        ->Repetitions(settings.repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    if (settings.repetitions > 1) bench->ReportAggregatesOnly(true);
  }
}

void WriteResults(const MedianReporter& reporter) {
  double handler = reporter.Median("ArrivalHandler");
  double transaction = reporter.Median("RawTransactionPerDevice");
  double autocommit = reporter.Median("RawAutocommit");
  char text[2048];
  snprintf(text, sizeof text,
           "### Handler cost: %d servers of %d Source + %d Sink entries, %s journal\n\n"
           "| run | time | per device | handler against it |\n|---|---|---|---|\n"
           "| arrival handler (fake component, real file) | %.0f ms | %.3f ms | |\n"
           "| raw SQLite, one transaction per device | %.0f ms | %.3f ms | %.2f× |\n"
           "| raw SQLite, autocommit (first %d servers) | %.0f ms | %.3f ms | %.2f× |\n",
           settings.servers, settings.source, settings.sink, settings.journal.c_str(), handler,
           handler / settings.servers, transaction, transaction / settings.servers,
           transaction > 0 ? handler / transaction : 0, AutocommitDevices(), autocommit,
           autocommit / AutocommitDevices(),
           autocommit > 0 ? (handler / settings.servers) / (autocommit / AutocommitDevices()) : 0);
  printf("\n%s", text);
  if (!settings.results.empty()) std::ofstream(settings.results, std::ios::trunc) << text;
}

}  // namespace

int main(int argc, char** argv) {
  ReadSettings(&argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  // An empty registry: every setting at its default, none read from the machine.
  RegistryFile registry;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  servers = std::make_unique<Servers>();
  {
    std::unique_ptr<TestDatabase> database = FreshDatabase();
    TevdbStatementObserver* previous = TevdbSetStatementObserver(&capture);
    servers->Arrive([] { capture.NextDevice(); });
    TevdbSetStatementObserver(previous);
  }
  Register();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  WriteResults(reporter);
  servers.reset();
  CoUninitialize();
  return 0;
}
