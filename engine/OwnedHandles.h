// The steps by which the engine lets go of the thread and event handles it owns when
// a search ends. Each works on whichever handles exist: a search whose start could
// not create all of them (out of memory) is ended like any other.
#ifndef TEVDS_ENGINE_OWNEDHANDLES_H_
#define TEVDS_ENGINE_OWNEDHANDLES_H_

#include "platform/Platform.h"

// Ends a thread that waits on its own manual-reset `stopEvent`: signals the event,
// waits without limit for `thread` to end, then closes both handles and sets them to
// null. Either may be null: a thread is only started with its stop event, but an
// event may exist without its thread.
void StopAndJoin(HANDLE& thread, HANDLE& stopEvent);

// When `handle` is set: closes it and sets it to null.
void CloseAndClear(HANDLE& handle);

#endif  // TEVDS_ENGINE_OWNEDHANDLES_H_
