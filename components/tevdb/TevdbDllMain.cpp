// The entry point of tevdb.dll: a thread that ends, or a library unloaded by
// FreeLibrary, closes the connection its thread kept (TevdbConnectionCache.h says
// why no thread_local destructor does it). At the process's end (`reserved` not
// null) nothing is closed: the other threads are gone already, and the system closes
// the files.
#if defined(_WIN32)
#include "components/tevdb/TevdbConnectionCache.h"
#include "platform/Platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_THREAD_DETACH || (reason == DLL_PROCESS_DETACH && reserved == nullptr)) {
    TevdbConnectionCache::CloseForThisThread();
  }
  return TRUE;
}
#endif
