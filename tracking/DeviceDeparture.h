// Device departure: when the finder reports that a root device left, every server_tbl
// row recorded under it (the root and each device embedded in it, all sharing its
// root_uuid) is marked absent (status 0) by one UPDATE, and the host hears
// OnDeviceRemoved once per row, with the stored uuid, in the order the database
// returned the rows, under the engine's hostLock. Rows already absent or expired are
// marked and reported again. Nothing is deleted. The query tries a busy database
// again with the engine's retry settings, as the UPDATE does: only rows that are not
// there make the item end without a change.
//
// The query and the UPDATE are one change (tracking/ChangeAttempts.h): refused as busy
// beyond the retries, they are run again until they are stored or the search stops.
// A departure that is not stored is not reported to the host; the diagnostics'
// warnings name each device whose row stays present (the root alone when the rows
// could not be read).
//
// Worker thread only. Running out of memory raises std::bad_alloc out of the handler,
// with everything it obtained released; the worker then drops the item.
#ifndef TEVDS_TRACKING_DEVICEDEPARTURE_H_
#define TEVDS_TRACKING_DEVICEDEPARTURE_H_

#include <string>
#include <vector>

#include "db/tevdb.h"
#include "engine/DeviceSearcherImplBase.h"

// Appends the uuid of every server_tbl row whose root_uuid is `udn` (already
// escaped) to `devices`, in the order the database returns them, trying a busy
// database again with the engine's retry settings. True when at least one was
// appended; false for no row or a failed query (`devices` untouched).
bool FindDevicesByRoot(const std::wstring& udn, tevdb& database,
                       const DeviceSearcherImplBase& engine, std::vector<std::wstring>& devices);

#endif  // TEVDS_TRACKING_DEVICEDEPARTURE_H_
