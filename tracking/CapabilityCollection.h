// Capability collection: fetches the two protocolInfo lists of a device, "Source" and
// "Sink", from its ConnectionManager service (action GetProtocolInfo) and splits them
// into their entries. Every way the fetch can fail becomes a collection code
// (CollectionCode in db/ServerTables.h), which callers store in connection_status.
//
// Runs on the worker thread, which has joined the multithreaded COM apartment. Every
// object, BSTR and VARIANT obtained from the component is released on every way out.
#ifndef TEVDS_TRACKING_CAPABILITYCOLLECTION_H_
#define TEVDS_TRACKING_CAPABILITYCOLLECTION_H_

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tracking/MHStringParser.h"
#include "upnp/UPnPCPLib.h"

// How every protocolInfo list is split: at commas outside quotation marks, a reverse
// solidus escaping a quotation mark or comma, quotation marks kept, an empty last
// entry dropped; entries are not trimmed and may be empty.
extern const _PARSE_OPTION ProtocolInfoListOption;

// Finds the device's first service whose type begins with
// urn:schemas-upnp-org:service:ConnectionManager: (any version), hands it the
// scpcto setting (3000 when absent) through SetTimeout, and stores it in *service
// with one reference, which the caller releases. Returns CollectionSucceeded (0), or
// with *service null: CollectionNoServiceList (90) when the service list was not
// obtained (also for a null `device`), CollectionNoServiceCount (91) when its count
// was not, CollectionNoConnectionManager (92) when no service matched. `service`
// must not be null.
long FindConnectionManager(ICpDevice* device, ICpService** service);

// Fetches and splits both lists of `device`, whose reference this call holds and
// drops. The entries are appended to `source` and `sink` in the device's order.
// Returns the collection code: 0 when both lists were obtained; 90 to 92 when the
// service lookup failed twice in a row; 1 to 9, 93 to 95 or 99 when GetProtocolInfo
// failed (the detail read from the thread's error object), with both lists
// untouched; 96 when "Source" was not obtained as a text, with both lists untouched;
// 97 when "Sink" was not, with `source` already filled. An answer that reports
// success without a result object gives 95. A list that cannot be split for want of
// memory adds no entry but does not change the code. Throws std::bad_alloc when
// memory for a name or an entry runs out, after releasing everything it obtained.
long CollectProtocolInfo(ComPtr<ICpDevice> device, std::vector<std::wstring>& source,
                         std::vector<std::wstring>& sink);

#endif  // TEVDS_TRACKING_CAPABILITYCOLLECTION_H_
