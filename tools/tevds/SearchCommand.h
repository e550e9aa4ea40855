// SearchCommand: "tevds search", a search of the library on the tool's database,
// printing each callback as it comes, until the time is up, a stop signal comes or
// standard output is closed, then the device table.
//
// The database is created with the schema when the file does not exist. While the
// search runs, it is sent again every --poll seconds (PolingDiscovery). On a
// capable terminal a progress line shows the devices seen and present and the time
// elapsed. With --json, standard output holds one JSON object a line for each
// callback and nothing else.
#ifndef TEVDS_TOOLS_TEVDS_SEARCHCOMMAND_H_
#define TEVDS_TOOLS_TEVDS_SEARCHCOMMAND_H_

#include <chrono>
#include <string>

#include "tools/tevds/Command.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/EventPrinter.h"
#include "tools/tevds/ProgressLine.h"
#include "tools/tevds/SearchSession.h"

class SearchCommand : public Command {
 public:
  SearchCommand() : Command(CommandSpec::kSearch) {}

 protected:
  int Execute(const ArgumentParser& arguments) override;

 private:
  struct Run {
    SearchSession* session;
    const DeviceDatabase* database;
    EventPrinter* printer;
    ProgressLine* progress;
    long seconds;
    long poll;
    std::chrono::steady_clock::time_point start;
  };

  // Runs the search until its end; returns why it ended.
  static std::string Loop(const Run& run);
  static void ShowProgress(const Run& run);
  // "3 devices seen, 2 present".
  static std::string Counts(const Run& run);
};

#endif  // TEVDS_TOOLS_TEVDS_SEARCHCOMMAND_H_
