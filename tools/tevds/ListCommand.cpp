// ListCommand: "tevds list", the devices recorded in the database, as a table or
// as JSON, optionally only those of one type or status. Works on the database
// alone: it starts no search.
#include <iostream>

#include "db/ServerTables.h"
#include "tools/tevds/CommandError.h"
#include "tools/tevds/Commands.h"
#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/DeviceListing.h"
#include "tools/tevds/SettingsFile.h"

namespace {

// The code of `text` among `words` (their index), for --type and --status.
std::optional<long long> CodeOf(const ArgumentParser& arguments, const std::string& option,
                                const std::vector<std::pair<std::string, long long>>& words) {
  if (!arguments.Has(option)) return std::nullopt;
  const std::string text = arguments.Value(option);
  std::string known;
  for (const auto& word : words) {
    if (word.first == text) return word.second;
    known += (known.empty() ? "" : ", ") + word.first;
  }
  throw CommandError(ExitUsage, "list: --" + option + " is one of " + known + ", not '" + text +
                                    "' (see 'tevds list --help')");
}

}  // namespace

int RunList(const ArgumentParser& arguments) {
  DeviceListing::Filter filter;
  filter.all = arguments.Has("all");
  filter.type = CodeOf(arguments, "type",
                       {{"server", DeviceTypeMediaServer}, {"renderer", DeviceTypeMediaRenderer}});
  filter.status =
      CodeOf(arguments, "status",
             {{"present", StatusPresent}, {"absent", StatusAbsent}, {"expired", StatusExpired}});
  const SettingsFile settings(arguments.Value("settings"));
  const std::unique_ptr<DeviceDatabase> database =
      DeviceDatabase::Open(settings.DatabasePath(arguments.Value("db")));
  const DeviceListing listing(database->ReadDevices(), filter);
  if (arguments.Has("json")) {
    listing.PrintJson(std::cout);
  } else {
    listing.PrintTable(std::cout);
  }
  return ExitOk;
}
