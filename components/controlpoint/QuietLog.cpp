#include "components/controlpoint/QuietLog.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <stdlib.h>

#include <mutex>

namespace {

thread_local bool silenced = false;
GLogFunc previousHandler = nullptr;

void FilterMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  if (silenced && (level & G_LOG_LEVEL_ERROR) == 0) return;
  if (previousHandler != nullptr) {
    previousHandler(domain, level, message, nullptr);
  } else {
    g_log_default_handler(domain, level, message, nullptr);
  }
}

void DropGenericError(void*, const char*, ...) {}
void DropStructuredError(void*, xmlErrorPtr) {}

}  // namespace

void QuietLog::Install() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The handler is chained, never removed: a host's own handler keeps receiving
    // every message of its threads (GLib does not tell its user data, so it gets
    // null).
    previousHandler = g_log_set_default_handler(FilterMessage, nullptr);
  });
}

void QuietLog::SilenceCurrentThread() {
  const char* verbose = getenv("TEVDS_CP_VERBOSE");
  if (verbose != nullptr && *verbose != 0) return;
  silenced = true;
  // libxml2 keeps its error handlers per thread.
  xmlSetGenericErrorFunc(nullptr, DropGenericError);
  xmlSetStructuredErrorFunc(nullptr, DropStructuredError);
}

bool QuietLog::IsCurrentThreadSilenced() { return silenced; }
