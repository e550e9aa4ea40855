// NetworkInterfaces: checks the interfaces named by --interface against those of
// this machine (its network namespace), before a search is started on them.
#ifndef TEVDS_TOOLS_TEVDS_NETWORKINTERFACES_H_
#define TEVDS_TOOLS_TEVDS_NETWORKINTERFACES_H_

#include <string>

class NetworkInterfaces {
 public:
  // `names` is a comma-separated list. Throws CommandError (ExitUsage) for an empty
  // name, a name that no interface has, and an interface that is down (nothing
  // could be found on it).
  static void Check(const std::string& names);
};

#endif  // TEVDS_TOOLS_TEVDS_NETWORKINTERFACES_H_
