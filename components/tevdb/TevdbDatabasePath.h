// TevdbDatabasePath: which database file the component opens: the host's set-up
// value "Path" of HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Database (platform/HostSetupKeys.h),
// or /var/lib/tevds/tevds.db when it is absent, empty or not a REG_SZ. Internal to
// the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBDATABASEPATH_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBDATABASEPATH_H_

#include <string>

class TevdbDatabasePath {
 public:
  // The file named now, as UTF-8. Throws std::bad_alloc when memory runs out, also
  // when the registry could not be read for lack of it.
  static std::string Read();
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBDATABASEPATH_H_
