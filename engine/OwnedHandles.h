// The steps by which the engine lets go of the thread and event handles it owns when
// a search ends. Each works on whichever handles exist: a search whose start could
// not create all of them (out of memory) is ended like any other.
#ifndef TEVDS_ENGINE_OWNEDHANDLES_H_
#define TEVDS_ENGINE_OWNEDHANDLES_H_

#include "platform/Platform.h"

// When `thread` is set: waits without limit for the thread to end, closes the handle
// and sets it to null.
void JoinAndClose(HANDLE& thread);

// When `handle` is set: closes it and sets it to null.
void CloseAndClear(HANDLE& handle);

#endif  // TEVDS_ENGINE_OWNEDHANDLES_H_
