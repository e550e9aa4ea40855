// QuietLog: decides where the warnings of GLib, GSSDP, GUPnP and libxml2 that arise
// on the component thread go.
//
// Devices on a network answer with broken descriptions, malformed SOAP and bad
// headers all the time, and GUPnP warns about each of them; a control point that
// runs for days would flood the host's log. So by default the component drops every
// GLib message below G_LOG_LEVEL_ERROR that is logged on its thread, and every
// libxml2 error and warning reported there. With the host's diagnostics on (the
// value "Output" of HKEY_LOCAL_MACHINE\SOFTWARE\tevds\Diagnostics, see
// platform/HostSetupKeys.h, read when a component thread starts), they go instead
// to the diagnostics output, one line "tevds: ..." each, with the library's own
// messages. Messages of other threads go to the handler that was installed before.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_

class QuietLog {
 public:
  // Installs the process-wide GLib default handler that filters the component's
  // threads; it chains to the previous handler. Safe to call any number of times,
  // from any thread.
  static void Install();
  // Takes the messages of the calling thread (GLib messages and libxml2 errors): to
  // the diagnostics output when diagnostics are on, nowhere otherwise.
  static void SilenceCurrentThread();
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_
