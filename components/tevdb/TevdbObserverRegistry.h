// TevdbObserverRegistry: holds the process-wide statement observer and passes the
// component's reports to it. Internal to the component.
#ifndef TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVERREGISTRY_H_
#define TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVERREGISTRY_H_

#include <stdint.h>

#include "components/tevdb/TevdbObserver.h"

class TevdbObserverRegistry {
 public:
  virtual ~TevdbObserverRegistry() = default;

  // Replaces the observer and returns the previous one, once no report to it is still
  // running. Thread safe.
  static TevdbStatementObserver* Attach(TevdbStatementObserver* observer);

  // Pass one report to the attached observer, if any. Thread safe; reports of
  // different threads may run at once. A null `text` is reported as empty.
  static void ReportStatement(const wchar_t* text, bool succeeded, int32_t result);
  static void ReportBusy(const wchar_t* text, long tries, int32_t result);
};

#endif  // TEVDS_COMPONENTS_TEVDB_TEVDBOBSERVERREGISTRY_H_
