/* tevds-refcp: the reference control point of the benchmarks.
 *
 * As little as a control point over GUPnP 1.6 can do to find media servers and
 * learn what they play: one context on one interface, a search for
 * "upnp:rootdevice", and for every root device that GUPnP has loaded the
 * description of, one GetProtocolInfo call on its ConnectionManager. No database,
 * no threads of its own. It ends when `--count` devices have answered, or after
 * `--timeout` seconds, and prints one line:
 *
 *   RESULT answered=N failed=F entries=E first_ms=T1 all_ms=T2 turns=T dropped=D
 *          rss_before_kb=R1 rss_kb=R2 stop_ms=S
 *
 * with the times in milliseconds since the search started (all_ms is that of the
 * last answer counted), the main-loop turns until then, the datagrams the kernel
 * dropped on its sockets (their receive buffers full), its resident memory before
 * the search and at its end, and the time its control point takes to be deactivated
 * and released with its context (GUPnP's teardown of what it found). Exit status 0
 * when `--count` devices answered, 1 on a time-out, 2 for bad arguments or a set-up
 * failure.
 *
 * Like every program of this project that speaks SSDP or HTTP, it runs only inside
 * a private network namespace made by tests/netns/netns-run.
 */
#include <dirent.h>
#include <libgupnp/gupnp.h>
#include <linux/sock_diag.h>
#include <net/if.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

static const char kConnectionManager1[] = "urn:schemas-upnp-org:service:ConnectionManager:1";
static const char kConnectionManager2[] = "urn:schemas-upnp-org:service:ConnectionManager:2";

/* The room for a thousand answers at once that the library's control point asks
 * for its SSDP sockets (SsdpSockets): the reference should not lose answers either. */
static const int kReceiveBufferBytes = 4 << 20;

typedef struct {
  GMainLoop* loop;
  guint expected;
  guint answered;
  guint failed;
  guint64 entries;
  GHashTable* called; /* UDNs whose call was sent */
  gint64 start;
  gint64 first;
  gint64 last;
  gulong turns;
  gboolean timedOut;
} Run;

typedef struct {
  Run* run;
  GUPnPServiceProxy* service;
} Call;

static gboolean IsPrivateNamespace(void) {
  const char* marker = getenv("TEVDS_NETNS");
  if (marker == NULL || strcmp(marker, "1") != 0) return FALSE;
  struct if_nameindex* names = if_nameindex();
  if (names == NULL) return FALSE;
  gboolean ok = TRUE;
  for (struct if_nameindex* name = names; name->if_index != 0; ++name) {
    if (strcmp(name->if_name, "lo") != 0 && strcmp(name->if_name, "tv0") != 0 &&
        strcmp(name->if_name, "tv1") != 0) {
      ok = FALSE;
    }
  }
  if_freenameindex(names);
  return ok;
}

/* Calls `visit` with every UDP socket of this process. GSSDP does not hand out its
 * sockets: every one is the context's. */
static void ForEachUdpSocket(void (*visit)(int fd, void* data), void* data) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == NULL) return;
  struct dirent* entry;
  while ((entry = readdir(fds)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    int fd = atoi(entry->d_name);
    int type = 0;
    socklen_t length = sizeof type;
    if (fd == dirfd(fds) || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 ||
        type != SOCK_DGRAM) {
      continue;
    }
    visit(fd, data);
  }
  closedir(fds);
}

static void EnlargeReceiveBuffer(int fd, void* data) {
  (void)data;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
}

/* Adds the datagrams the kernel dropped on `fd` (its receive buffer full) to *data. */
static void AddDropped(int fd, void* data) {
  guint32 memory[SK_MEMINFO_VARS] = {0};
  socklen_t length = sizeof memory;
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) == 0) {
    *(gulong*)data += memory[SK_MEMINFO_DROPS];
  }
}

static gulong turns;

static gint CountingPoll(GPollFD* fds, guint count, gint timeout) {
  ++turns;
  return g_poll(fds, count, timeout);
}

static long ResidentKilobytes(void) {
  FILE* status = fopen("/proc/self/status", "r");
  if (status == NULL) return 0;
  char line[256];
  long kilobytes = 0;
  while (fgets(line, sizeof line, status) != NULL) {
    if (strncmp(line, "VmRSS:", 6) == 0) kilobytes = atol(line + 6);
  }
  fclose(status);
  return kilobytes;
}

static guint CountEntries(const char* list) {
  if (list == NULL || *list == '\0') return 0;
  guint count = 1;
  for (const char* c = list; *c != '\0'; ++c) count += *c == ',';
  return count;
}

static void Counted(Run* run, gboolean answered) {
  gint64 now = g_get_monotonic_time();
  if (answered) {
    if (run->answered == 0) run->first = now;
    ++run->answered;
    run->last = now;
  } else {
    ++run->failed;
  }
  if (run->answered >= run->expected) {
    run->turns = turns;
    g_main_loop_quit(run->loop);
  }
}

static void OnAnswer(GObject* source, GAsyncResult* result, gpointer data) {
  Call* call = data;
  GError* error = NULL;
  GUPnPServiceProxyAction* action =
      gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(source), result, &error);
  char* sourceList = NULL;
  char* sinkList = NULL;
  gboolean answered =
      action != NULL && error == NULL &&
      gupnp_service_proxy_action_get_result(action, &error, "Source", G_TYPE_STRING, &sourceList,
                                            "Sink", G_TYPE_STRING, &sinkList, NULL);
  if (answered) call->run->entries += CountEntries(sourceList) + CountEntries(sinkList);
  g_free(sourceList);
  g_free(sinkList);
  g_clear_error(&error);
  /* The action is the one OnDevice sent, released there; the finish hands it back
   * without a reference. */
  Counted(call->run, answered);
  g_object_unref(call->service);
  g_free(call);
}

static void OnDevice(GUPnPControlPoint* controlPoint, GUPnPDeviceProxy* proxy, gpointer data) {
  (void)controlPoint;
  Run* run = data;
  GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
  const char* udn = gupnp_device_info_get_udn(info);
  if (udn == NULL || g_hash_table_contains(run->called, udn)) return;
  g_hash_table_add(run->called, g_strdup(udn));
  GUPnPServiceInfo* service = gupnp_device_info_get_service(info, kConnectionManager1);
  if (service == NULL) service = gupnp_device_info_get_service(info, kConnectionManager2);
  if (service == NULL) {
    Counted(run, FALSE);
    return;
  }
  Call* call = g_new0(Call, 1);
  call->run = run;
  call->service = GUPNP_SERVICE_PROXY(service);
  GUPnPServiceProxyAction* action = gupnp_service_proxy_action_new("GetProtocolInfo", NULL);
  gupnp_service_proxy_call_action_async(call->service, action, NULL, OnAnswer, call);
  gupnp_service_proxy_action_unref(action);
}

static gboolean OnTimeout(gpointer data) {
  Run* run = data;
  run->timedOut = TRUE;
  run->turns = turns;
  g_main_loop_quit(run->loop);
  return G_SOURCE_REMOVE;
}

static double Milliseconds(gint64 from, gint64 to) { return to > from ? (to - from) / 1000.0 : 0; }

int main(int argc, char** argv) {
  if (!IsPrivateNamespace()) {
    fprintf(stderr,
            "tevds-refcp: refusing to run outside a private network namespace; run it "
            "through tests/netns/netns-run\n");
    return 2;
  }
  gchar* iface = NULL;
  gint count = 1;
  gint timeout = 60;
  GOptionEntry entries[] = {
      {"interface", 'i', 0, G_OPTION_ARG_STRING, &iface, "The interface to search on", "IF"},
      {"count", 'n', 0, G_OPTION_ARG_INT, &count, "End when this many devices answered", "N"},
      {"timeout", 't', 0, G_OPTION_ARG_INT, &timeout, "Give up after this many seconds", "S"},
      {NULL, 0, 0, G_OPTION_ARG_NONE, NULL, NULL, NULL}};
  GOptionContext* options = g_option_context_new("- reference control point of the benchmarks");
  g_option_context_add_main_entries(options, entries, NULL);
  GError* error = NULL;
  if (!g_option_context_parse(options, &argc, &argv, &error) || iface == NULL || count < 1 ||
      timeout < 1) {
    fprintf(stderr, "tevds-refcp: %s\n", error != NULL ? error->message : "give --interface IF");
    return 2;
  }
  g_option_context_free(options);

  GUPnPContext* context = gupnp_context_new_full(iface, NULL, 0, GSSDP_UDA_VERSION_1_0, &error);
  if (context == NULL) {
    fprintf(stderr, "tevds-refcp: no context on %s: %s\n", iface, error->message);
    return 2;
  }
  /* Devices are on the local network; the library does the same. */
  soup_session_set_proxy_resolver(gupnp_context_get_session(context), NULL);
  ForEachUdpSocket(EnlargeReceiveBuffer, NULL);

  long rssBefore = ResidentKilobytes();
  g_main_context_set_poll_func(NULL, CountingPoll);
  Run run = {0};
  run.loop = g_main_loop_new(NULL, FALSE);
  run.expected = (guint)count;
  run.called = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  GUPnPControlPoint* controlPoint = gupnp_control_point_new(context, "upnp:rootdevice");
  g_signal_connect(controlPoint, "device-proxy-available", G_CALLBACK(OnDevice), &run);
  g_timeout_add_seconds((guint)timeout, OnTimeout, &run);
  run.start = g_get_monotonic_time();
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(controlPoint), TRUE);
  g_main_loop_run(run.loop);

  gulong dropped = 0;
  ForEachUdpSocket(AddDropped, &dropped);
  long rss = ResidentKilobytes();
  gint64 stopping = g_get_monotonic_time();
  /* Deactivation drops what the control point found, also while calls still hold
   * references to it. */
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(controlPoint), FALSE);
  g_object_unref(controlPoint);
  g_object_unref(context);
  double stopMs = Milliseconds(stopping, g_get_monotonic_time());
  printf("RESULT answered=%u failed=%u entries=%" G_GUINT64_FORMAT
         " first_ms=%.1f all_ms=%.1f turns=%lu dropped=%lu rss_before_kb=%ld rss_kb=%ld "
         "stop_ms=%.2f\n",
         run.answered, run.failed, run.entries, Milliseconds(run.start, run.first),
         Milliseconds(run.start, run.last), run.turns, dropped, rssBefore, rss, stopMs);
  fflush(stdout);
  /* The process ends here: what GUPnP still holds (calls in flight) goes with it. */
  return run.timedOut ? 1 : 0;
}
