// SearchCommand: "tevds search", a search of the library on the tool's database,
// printing each callback as it comes, until the time is up, a stop signal comes or
// standard output is closed, then the device table.
//
// The database is created with the schema when the file does not exist. While the
// search runs, it is sent again every --poll seconds (PolingDiscovery). On a
// capable terminal a progress line shows the devices seen and present and the time
// elapsed. With --json, standard output holds one JSON object a line for each
// callback and nothing else.
#include <string.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/DeviceListing.h"
#include "tools/tevds/EventPrinter.h"
#include "tools/tevds/ProgressLine.h"
#include "tools/tevds/SearchSession.h"
#include "tools/tevds/SearchSetup.h"
#include "tools/tevds/TerminalText.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the progress line is redrawn.
const Clock::duration ProgressInterval = std::chrono::milliseconds(500);
// Stands for "never" in the loop's deadlines (a time_point::max() would overflow the
// condition variable's arithmetic).
const Clock::duration Never = std::chrono::hours(24 * 365);

long ElapsedSeconds(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

std::string DurationText(long seconds) {
  return seconds == 0 ? "until stopped (Ctrl-C)" : "for " + std::to_string(seconds) + " s";
}

// A search under way.
struct Run {
  SearchSession* session;
  const DeviceDatabase* database;
  EventPrinter* printer;
  ProgressLine* progress;
  long seconds;
  long poll;
  Clock::time_point start;
};

// "3 devices seen, 2 present", and ", 1 not stored" when the library could not store
// the last change of some. Every count is of the devices this search named, so none
// exceeds the first: a row that the library keeps present from before (server_id 1)
// is no device seen. A device whose last change was not stored is never called
// present, whatever its row says: its row is out of date.
std::string Counts(const Run& run) {
  const std::set<std::string>& seen = run.printer->seen();
  const std::set<std::string>& unstored = run.printer->unstored();
  std::set<std::string> stored;
  std::set_difference(seen.begin(), seen.end(), unstored.begin(), unstored.end(),
                      std::inserter(stored, stored.end()));
  return std::to_string(seen.size()) + (seen.size() == 1 ? " device" : " devices") + " seen, " +
         std::to_string(run.database->CountPresent(stored)) + " present" +
         (unstored.empty() ? "" : ", " + std::to_string(unstored.size()) + " not stored");
}

void ShowProgress(const Run& run) {
  run.progress->Show("searching " + std::to_string(ElapsedSeconds(run.start)) +
                     " s: " + Counts(run) + " (Ctrl-C stops)");
}

// Runs the search until its end; returns why it ended.
std::string Loop(const Run& run) {
  const Clock::time_point end =
      run.start + (run.seconds > 0 ? std::chrono::seconds(run.seconds) : Never);
  Clock::time_point nextPoll =
      run.start + (run.poll > 0 ? Clock::duration(std::chrono::seconds(run.poll)) : Never);
  for (;;) {
    Clock::time_point wake = std::min(end, nextPoll);
    if (run.progress->terminal()) wake = std::min(wake, Clock::now() + ProgressInterval);
    run.printer->Print(run.session->Wait(wake));
    run.session->ThrowIfOutputClosed();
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

// A table that the library could not keep up to date is a database that could not be
// written.
void ThrowIfNotStored(const EventPrinter& printer, const DeviceDatabase& database) {
  const size_t unstored = printer.unstored().size();
  if (unstored == 0) return;
  throw CommandError(ExitDatabase, "database " + database.path() + ": the last change of " +
                                       std::to_string(unstored) +
                                       (unstored == 1 ? " device" : " devices") +
                                       " could not be stored (the warnings above name them)");
}

}  // namespace

int RunSearch(const ArgumentParser& arguments) {
  const long seconds = arguments.Seconds("seconds", 0);
  const long poll = arguments.Seconds("poll", DefaultPollSeconds);
  SearchSetup setup(arguments, SearchSetup::CreateWhenMissing);
  const bool json = arguments.Has("json");
  ProgressLine progress(std::cout, !json && TerminalText::StandardOutputIsCapableTerminal());
  EventPrinter printer(std::cout, setup.database(), progress,
                       json ? EventPrinter::Json : EventPrinter::Text);
  if (setup.created()) printer.Note("created the database " + setup.database().path());
  // Started first, so that from the line saying so on, a stop signal stops cleanly.
  SearchSession session(setup.diagnostics());
  printer.Note("searching " + DurationText(seconds) + "; " + setup.Description());
  const Run run{&session, &setup.database(), &printer, &progress, seconds, poll, Clock::now()};
  const std::string ending = Loop(run);
  printer.Print(session.Stop());
  printer.Note("search stopped " + ending + ": " + Counts(run));
  if (!json) {
    std::cout << "\n";
    DeviceListing(setup.database().ReadDevices(), DeviceListing::Filter()).PrintTable(std::cout);
  }
  ThrowIfNotStored(printer, setup.database());
  return ExitOk;
}
