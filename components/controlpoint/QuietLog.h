// QuietLog: keeps the warnings of GLib, GSSDP, GUPnP and libxml2 that arise on the
// component thread out of the process's output.
//
// Devices on a network answer with broken descriptions, malformed SOAP and bad
// headers all the time, and GUPnP warns about each of them; a control point that
// runs for days would flood the host's log. The component therefore drops every GLib
// message below G_LOG_LEVEL_ERROR that is logged on a silenced thread, and every
// libxml2 error and warning reported there. Messages of other threads go to the
// handler that was installed before.
//
// Setting the environment variable TEVDS_CP_VERBOSE to a non-empty value (read when
// a component thread starts) leaves the messages on, for debugging.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_

class QuietLog {
 public:
  // Installs the process-wide GLib default handler that filters silenced threads;
  // it chains to the previous handler. Safe to call any number of times, from any
  // thread.
  static void Install();
  // Silences the calling thread (GLib messages and libxml2 errors), unless
  // TEVDS_CP_VERBOSE is set.
  static void SilenceCurrentThread();
  // Whether the calling thread is silenced.
  static bool IsCurrentThreadSilenced();
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_QUIETLOG_H_
