#include "tools/tevds/ListCommand.h"

#include <iostream>

#include "tools/tevds/CommandError.h"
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
  throw CommandError(kExitUsage, "list: --" + option + " is one of " + known + ", not '" + text +
                                     "' (see 'tevds list --help')");
}

}  // namespace

int ListCommand::Execute(const ArgumentParser& arguments) {
  DeviceListing::Filter filter;
  filter.all = arguments.Has("all");
  filter.type = CodeOf(arguments, "type", {{"server", 0}, {"renderer", 1}});
  filter.status = CodeOf(arguments, "status", {{"present", 1}, {"absent", 0}, {"expired", 2}});
  const SettingsFile settings(arguments.Value("settings"));
  const std::unique_ptr<DeviceDatabase> database =
      DeviceDatabase::Open(settings.DatabasePath(arguments.Value("db")));
  const DeviceListing listing(database->ReadDevices(), filter);
  if (arguments.Has("json")) {
    listing.PrintJson(std::cout);
  } else {
    listing.PrintTable(std::cout);
  }
  return kExitOk;
}
