#include "components/controlpoint/QuietLog.h"

#include <glib.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>
#include <string>

#include "platform/Platform.h"
#include "platform/RegistryText.h"

namespace {

// What happens to the messages of a thread.
enum class Route { Untouched, Dropped, Diagnostics };

thread_local Route route = Route::Untouched;
// The pieces of a libxml2 message that arrives in several calls, until its line ends.
thread_local std::string xmlPending;
GLogFunc previousHandler = nullptr;

const char* LevelText(GLogLevelFlags level) {
  if ((level & G_LOG_LEVEL_ERROR) != 0) return "error";
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) return "critical";
  if ((level & G_LOG_LEVEL_WARNING) != 0) return "warning";
  if ((level & G_LOG_LEVEL_MESSAGE) != 0) return "message";
  if ((level & G_LOG_LEVEL_INFO) != 0) return "info";
  return "debug";
}

void ToDiagnostics(const std::string& source, const std::string& text) {
  std::string line = "tevds: " + source + ": " + text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  OutputDebugStringA(line.c_str());
}

void FilterMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // GLib's own handler drops info and debug messages unless G_MESSAGES_DEBUG asks.
  const GLogLevelFlags shown = static_cast<GLogLevelFlags>(
      G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE);
  if (route == Route::Diagnostics && (level & shown) == 0) return;
  if (route == Route::Diagnostics) {
    ToDiagnostics(std::string(domain != nullptr ? domain : "GLib") + " " + LevelText(level),
                  message != nullptr ? message : "");
    return;
  }
  if (route == Route::Dropped && (level & G_LOG_LEVEL_ERROR) == 0) return;
  if (previousHandler != nullptr) {
    previousHandler(domain, level, message, nullptr);
  } else {
    g_log_default_handler(domain, level, message, nullptr);
  }
}

void DropGenericError(void*, const char*, ...) {}
void DropStructuredError(void*, xmlErrorPtr) {}

void GenericErrorToDiagnostics(void*, const char* format, ...) {
  char piece[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(piece, sizeof(piece), format, arguments);
  va_end(arguments);
  xmlPending += piece;
  const size_t end = xmlPending.rfind('\n');
  if (end == std::string::npos) return;
  ToDiagnostics("libxml2", xmlPending.substr(0, end));
  xmlPending.erase(0, end + 1);
}

void StructuredErrorToDiagnostics(void*, xmlErrorPtr error) {
  if (error == nullptr) return;
  std::string message = error->message != nullptr ? error->message : "error";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  ToDiagnostics("libxml2", message + " (line " + std::to_string(error->line) + ")");
}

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

// libxml2 keeps its error handlers per thread.
void QuietLog::SilenceCurrentThread() {
  if (DiagnosticsOutputOn()) {
    route = Route::Diagnostics;
    xmlSetGenericErrorFunc(nullptr, GenericErrorToDiagnostics);
    xmlSetStructuredErrorFunc(nullptr, StructuredErrorToDiagnostics);
    return;
  }
  route = Route::Dropped;
  xmlSetGenericErrorFunc(nullptr, DropGenericError);
  xmlSetStructuredErrorFunc(nullptr, DropStructuredError);
}
