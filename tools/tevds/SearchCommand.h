// SearchCommand: "tevds search", a search of the library on the tool's database,
// printing each callback as it comes, until the time is up or a stop signal comes,
// then the device table.
//
// The database is created with the schema when the file does not exist. While the
// search runs, it is sent again every --poll seconds (PolingDiscovery). On a
// terminal a progress line shows the devices seen and recorded and the time
// elapsed.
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
  const char* Name() const override { return "search"; }
  const char* Summary() const override {
    return "search the network, record what answers, print each change";
  }

  static const long kDefaultPollSeconds = 30;

 protected:
  const char* Description() const override;
  void Declare(ArgumentParser* parser) const override;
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
  static std::string Counts(const Run& run);
};

#endif  // TEVDS_TOOLS_TEVDS_SEARCHCOMMAND_H_
