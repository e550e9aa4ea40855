// Connection check: on the host's request, reloads one recorded, present device from
// its stored description URL through a device finder of the check's own (which gets
// the client identity headers and nothing else), collects its protocolInfo lists
// again and stores the outcome:
//   - collected: the capability rows are replaced, connection_status becomes 0, and
//     next_check_time is cleared when the row waited for a check (collection_status 3)
//     after a failed collection; last_update stays. All of it is one transaction;
//   - not collected: connection_status becomes the collection code and last_update is
//     stamped; the capability rows stay.
// Once the outcome is stored the host hears OnConnectionChecked with its own UDN text,
// under hostLock, as the other handlers' callbacks are made. A device that is not stored, not
// present (status other than 1) or cannot be loaded gives no outcome, and neither does an outcome
// that could not be stored (the rows stored before then stay whole), nor a check during whose fetch
// or collection the engine's stopEvent was signalled: nothing is written and nobody is told. The
// stored row is read with the same retries. The read and the outcome are each a change
// (tracking/ChangeAttempts.h), run again while the database refuses them as busy beyond the retries
// of ExecSQLEx, until they are stored or the search stops; one that is refused otherwise is named
// in the diagnostics' warnings.
//
// Worker thread only, in the multithreaded COM apartment; the check's finder and
// device are created, used and released on that thread.
// Running out of memory raises std::bad_alloc out of the handler, with everything it
// obtained released; the worker then drops the item.
#ifndef TEVDS_TRACKING_CONNECTIONCHECK_H_
#define TEVDS_TRACKING_CONNECTIONCHECK_H_

#include <string>

#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"

// Sets connection_status of the row `serverId` to `code` and stamps its last_update.
// 0 when the statement ran; 1 when the code could not be written as text or the
// statement failed (after ExecSQLEx's retries).
long WriteConnectionFailure(const std::wstring& serverId, DeviceSearcherImplBase& engine,
                            tevdb& database, long code);

#endif  // TEVDS_TRACKING_CONNECTIONCHECK_H_
