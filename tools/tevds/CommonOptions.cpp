#include "tools/tevds/CommonOptions.h"

#include "tools/tevds/DeviceDatabase.h"
#include "tools/tevds/SettingsFile.h"

void CommonOptions::DeclareDatabase(ArgumentParser* parser) {
  parser->AddOption("db", "FILE",
                    "the database (default: $TEVDB_DATABASE, else " +
                        std::string(DeviceDatabase::kDefaultPath) + ")");
}

void CommonOptions::DeclareSearch(ArgumentParser* parser) {
  parser->AddOption("interface", "NAME",
                    "search on this network interface only (several: NAME,NAME; "
                    "default: every IPv4 interface that is up)");
  parser->AddOption("settings", "FILE.reg",
                    "read the library's settings from this .reg file (default: "
                    "$TEVDS_REGISTRY_FILE, else " +
                        std::string(SettingsFile::kDefaultPath) + ")");
}

std::string CommonOptions::Notes() {
  return "exit status:\n"
         "  0 done   1 no good result   2 bad arguments   3 database problem\n"
         "  4 settings file problem\n"
         "\n"
         "environment:\n"
         "  TEVDB_DATABASE        the database file, when --db is not given\n"
         "  TEVDS_REGISTRY_FILE   the settings file, when --settings is not given";
}
