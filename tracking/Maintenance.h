// Maintenance pass: rows of server_tbl that are absent (status 0), not enabled for
// capability collection (enable_collection other than 1; NULL never matches) and
// whose last_update is older than the retention time (setting drt, seven days when
// absent) become expired (status 2) by one UPDATE; the host then hears
// OnDeviceExpired once per row, with its uuid, in the order the database returned the
// rows, under the engine's hostLock and after the database is closed. A row is
// expired, and reported, at most once per absence.
//
// Both queries try a busy database again with the engine's retry settings, as the
// UPDATE does; the three are one change (tracking/ChangeAttempts.h), run again while
// the database refuses them as busy beyond the retries, until they are stored or the
// search stops. A pass that is not stored reports nothing to the host, the rows keep
// their status, and the next pass tries again; the diagnostics' warnings name each
// device that stays absent (or the pass, when the rows could not be read). Worker
// thread only.
// Running out of memory raises std::bad_alloc out of the handler, with everything it
// obtained released; the worker then drops the item.
#ifndef TEVDS_TRACKING_MAINTENANCE_H_
#define TEVDS_TRACKING_MAINTENANCE_H_

#include <string>
#include <vector>

#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"

// Sets `cutoff` to the database's local time drt seconds ago, in the text form of
// datetime(). False, with `cutoff` unchanged, when the query failed or gave no row.
bool ComputeCutoff(tevdb& database, const DeviceSearcherImplBase& engine, std::wstring& cutoff);

// Appends the server_id and the uuid of every row due to expire before `cutoff` to
// `serverIds` and `udns`, which stay parallel, in the order the database returns the
// rows. True when at least one row was found; false for none or a failed query.
bool FindExpiryCandidates(tevdb& database, const DeviceSearcherImplBase& engine,
                          const std::wstring& cutoff, std::vector<std::wstring>& serverIds,
                          std::vector<std::wstring>& udns);

#endif  // TEVDS_TRACKING_MAINTENANCE_H_
