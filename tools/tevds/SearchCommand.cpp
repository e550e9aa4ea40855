#include "tools/tevds/SearchCommand.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/CommonOptions.h"
#include "tools/tevds/DeviceListing.h"
#include "tools/tevds/ExitCode.h"
#include "tools/tevds/SettingsFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the progress line is redrawn.
const Clock::duration kProgressInterval = std::chrono::milliseconds(500);
// Stands for "never" in the loop's deadlines (a time_point::max() would overflow the
// condition variable's arithmetic).
const Clock::duration kNever = std::chrono::hours(24 * 365);

long ElapsedSeconds(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

std::string DurationText(long seconds) {
  return seconds == 0 ? "until stopped (Ctrl-C)" : "for " + std::to_string(seconds) + " s";
}

}  // namespace

const char* SearchCommand::Description() const {
  return "Searches the local network for UPnP media servers and media renderers\n"
         "with the tevds library, which records them and their Source and Sink\n"
         "capabilities in the database. Prints each callback as it comes (time,\n"
         "event, UDN, type, friendly name), sends the search again every --poll\n"
         "seconds, stops after --seconds or on Ctrl-C, and ends with the device\n"
         "table. Creates the database with the tevds schema when the file does\n"
         "not exist.\n"
         "\n"
         "The search sends SSDP multicast and HTTP requests on the network\n"
         "interfaces it uses.";
}

void SearchCommand::Declare(ArgumentParser* parser) const {
  CommonOptions::DeclareDatabase(parser);
  parser->AddOption("seconds", "N", "stop after N seconds (default 0: run until Ctrl-C)");
  parser->AddOption("poll", "SECONDS",
                    "send the search again every SECONDS seconds (default " +
                        std::to_string(kDefaultPollSeconds) + "; 0: never)");
  CommonOptions::DeclareSearch(parser);
  parser->AddNotes(CommonOptions::Notes());
}

int SearchCommand::Execute(const ArgumentParser& arguments) {
  const long seconds = arguments.Seconds("seconds", 0);
  const long poll = arguments.Seconds("poll", kDefaultPollSeconds);
  const SettingsFile settings(arguments.Value("settings"), arguments.Value("interface"));
  const std::string path = DeviceDatabase::ResolvePath(arguments.Value("db"));
  bool created = false;
  const std::unique_ptr<DeviceDatabase> database = DeviceDatabase::OpenOrCreate(path, &created);
  if (!database->Writable()) {
    throw CommandError(kExitDatabase, "database " + path + ": can be read but not written");
  }

  ProgressLine progress(std::cout, isatty(STDOUT_FILENO) == 1);
  EventPrinter printer(std::cout, *database, progress);
  if (created) printer.Note("created the database " + path);
  // Started first, so that from the line saying so on, a stop signal stops cleanly.
  SearchSession session(path);
  printer.Note("searching " + DurationText(seconds) + "; database " + path + ", settings " +
               settings.Description());
  const Run run{&session, database.get(), &printer, &progress, seconds, poll, Clock::now()};
  const std::string ending = Loop(run);
  printer.Print(session.Stop());
  printer.Note("search stopped " + ending + ": " + Counts(run));
  std::cout << "\n";
  DeviceListing(database->ReadDevices(), false).PrintTable(std::cout);
  return kExitOk;
}

std::string SearchCommand::Loop(const Run& run) {
  const Clock::time_point end =
      run.start + (run.seconds > 0 ? std::chrono::seconds(run.seconds) : kNever);
  Clock::time_point nextPoll =
      run.start + (run.poll > 0 ? Clock::duration(std::chrono::seconds(run.poll)) : kNever);
  for (;;) {
    Clock::time_point wake = std::min(end, nextPoll);
    if (run.progress->terminal()) wake = std::min(wake, Clock::now() + kProgressInterval);
    run.printer->Print(run.session->Wait(wake));
    if (run.session->Signal() != 0) {
      return std::string("on ") + strsignal(run.session->Signal()) + " after " +
             std::to_string(ElapsedSeconds(run.start)) + " s";
    }
    const Clock::time_point now = Clock::now();
    if (now >= end) return "after " + std::to_string(run.seconds) + " s";
    if (now >= nextPoll) {
      run.session->Poll();
      // Callbacks that came while the search was being sent go first, so that the
      // counts of the note are those of the lines above it.
      run.printer->Print(run.session->Wait(Clock::now()));
      run.printer->Note("searching again: " + Counts(run));
      nextPoll += std::chrono::seconds(run.poll);
    }
    if (run.progress->terminal()) ShowProgress(run);
  }
}

void SearchCommand::ShowProgress(const Run& run) {
  run.progress->Show("searching " + std::to_string(ElapsedSeconds(run.start)) +
                     " s: " + Counts(run) + " (Ctrl-C stops)");
}

std::string SearchCommand::Counts(const Run& run) {
  return std::to_string(run.printer->seen()) + " devices seen, " +
         std::to_string(run.database->CountPresent()) + " recorded present";
}
