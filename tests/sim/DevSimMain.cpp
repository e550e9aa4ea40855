// tevds-devsim: a UPnP device simulator for tests. See Simulator.h for its output
// and SimConfig.h (or --help) for its configuration.
#include <glib.h>

#include <cstdio>
#include <string>

#include "tests/sim/LocalNetwork.h"
#include "tests/sim/SimConfig.h"
#include "tests/sim/Simulator.h"

int main(int argc, char** argv) {
  // Every SSDP or HTTP speaker of this project runs only in a private namespace,
  // even to print its help.
  std::string reason;
  if (!LocalNetwork::IsPrivate(&reason)) {
    fprintf(stderr,
            "tevds-devsim: refusing to run outside a private network namespace (%s); "
            "run it through tests/netns/netns-run\n",
            reason.c_str());
    return 2;
  }

  g_autofree gchar* config = nullptr;
  g_autofree gchar* log = nullptr;
  g_autofree gchar* iface = nullptr;
  g_autofree gchar* first = nullptr;
  g_autofree gchar* workDir = nullptr;
  gint messageDelay = 10;
  gboolean sharedContext = FALSE;
  gint announceRate = 0;
  g_autofree gchar* watch = nullptr;
  GOptionEntry entries[] = {
      {"config", 'c', 0, G_OPTION_ARG_FILENAME, &config, "The device configuration (required)",
       "FILE"},
      {"log", 'l', 0, G_OPTION_ARG_FILENAME, &log,
       "Record received HTTP requests and M-SEARCHes here", "FILE"},
      {"interface", 'i', 0, G_OPTION_ARG_STRING, &iface,
       "The interface the devices serve on (default lo)", "IF"},
      {"first-address", 'a', 0, G_OPTION_ARG_STRING, &first,
       "The address of the first root device without an address of its own; the next ones "
       "follow it (default 127.0.1.1). Missing addresses are added to the interface.",
       "A.B.C.D"},
      {"work-dir", 'w', 0, G_OPTION_ARG_FILENAME, &workDir,
       "An existing folder for the generated description files, left in place (default: a "
       "temporary folder, removed at exit)",
       "DIR"},
      {"message-delay", 'd', 0, G_OPTION_ARG_INT, &messageDelay,
       "Milliseconds between the SSDP messages of one device (default 10; GSSDP's own "
       "default is 120)",
       "MS"},
      {"shared-context", 's', 0, G_OPTION_ARG_NONE, &sharedContext,
       "Root devices on the same address share one context (one HTTP server, one set of SSDP "
       "sockets); those without an address of their own all take the first address",
       nullptr},
      {"announce-rate", 'r', 0, G_OPTION_ARG_INT, &announceRate,
       "Make at most this many root devices available per second, in file order (default 0: "
       "all at once)",
       "N"},
      {"watch-interface", 'W', 0, G_OPTION_ARG_STRING, &watch,
       "With --shared-context: watch the announcements arrive on IF (the far end of a veth "
       "pair) and turn the multicast loop of the serving sockets off, so that simulators do "
       "not hear each other's announcements (which grows with the square of the devices)",
       "IF"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  g_autoptr(GOptionContext) context = g_option_context_new("- simulate UPnP devices");
  g_option_context_add_main_entries(context, entries, nullptr);
  std::string description =
      std::string(SimConfig::kFormatHelp) +
      "\nOutput: one line 'DEVICE<tab>UDN<tab>description URL<tab>address' per root device,\n"
      "then 'READY' once every device was announced. SIGTERM or SIGINT withdraws the\n"
      "devices (ssdp:byebye) and ends the program. SIGUSR1 withdraws them and keeps\n"
      "running ('WITHDRAWN' once every byebye went out); SIGUSR2 then announces them\n"
      "again ('READY' once more). SIGHUP makes the roots with a 'vanish' key go silent\n"
      "('VANISHED'), and the next one brings them back ('BACK').\n"
      "\nRequest log lines (tab-separated, escaped with \\\\ \\t \\r \\n \\xNN):\n"
      "  http<tab>UDN<tab>from<tab>method<tab>path[?query]<tab>Name: value...\n"
      "  msearch<tab>UDN<tab>from:port<tab>M-SEARCH<tab>ST<tab>Name: value...\n"
      "where the headers are the request's X-AV-* headers and its User-Agent.\n";
  g_option_context_set_description(context, description.c_str());
  g_autoptr(GError) error = nullptr;
  if (!g_option_context_parse(context, &argc, &argv, &error)) {
    fprintf(stderr, "tevds-devsim: %s\n", error->message);
    return 2;
  }
  if (config == nullptr || argc != 1 || messageDelay < 0 || announceRate < 0) {
    fprintf(stderr, "tevds-devsim: give --config FILE and nothing else; see --help\n");
    return 2;
  }

  Simulator::Options options;
  options.configPath = config;
  if (log != nullptr) options.logPath = log;
  if (iface != nullptr) options.iface = iface;
  if (first != nullptr) options.firstAddress = first;
  options.messageDelayMs = messageDelay;
  options.sharedContext = sharedContext;
  options.announceRate = announceRate;
  if (watch != nullptr) options.watchInterface = watch;
  if (workDir != nullptr) options.workDir = workDir;
  Simulator simulator;
  return simulator.Run(options);
}
