// DeviceConfig: one simulated UPnP device (root or embedded) as the configuration
// describes it, with everything needed to write its description and to answer its
// ConnectionManager.
#ifndef TEVDS_TESTS_SIM_DEVICECONFIG_H_
#define TEVDS_TESTS_SIM_DEVICECONFIG_H_

#include <string>
#include <utility>
#include <vector>

// How the device answers a GetProtocolInfo request on its ConnectionManager.
enum class FaultKind {
  kNone,        // a SOAP answer with the configured Source and Sink texts
  kSoapFault,   // a SOAP fault (HTTP 500) with UPnPError errorCode `faultCode`
  kHttpStatus,  // HTTP status `faultCode` with a small HTML body, no SOAP
  kGarbage,     // HTTP 200 with a body that is not a SOAP envelope
};

// How a root device serves its description: as written, or as a hostile device
// would.
enum class DescriptionKind {
  kNormal,
  kStatus,    // HTTP status `descriptionStatus` with a body of `descriptionBytes` bytes
  kEndless,   // 200, a chunked body that never ends, sent as fast as it is read
  kTarpit,    // 200, a chunked body of one byte a second
  kFile,      // 200, the bytes of the file `descriptionFile` as they stand
  kRedirect,  // 302 to `descriptionRedirect`
};

// How a ConnectionManager sends its GetProtocolInfo answer, when not as GUPnP writes
// it: as a hostile device would.
enum class AnswerKind {
  kNormal,
  kEndless,   // 200, a chunked SOAP answer whose Source never ends, sent as fast as read
  kLarge,     // 200, a SOAP answer of `answerBytes` bytes, announced by its Content-Length
  kGzip,      // 200, gzip-encoded: `answerBytes` bytes sent that expand a thousandfold
  kDrip,      // 200, a small SOAP answer sent one byte a second
  kRedirect,  // 302 to `answerRedirect`
};

// How a root device vanishes on the simulator's SIGHUP: it stops sending SSDP
// (announcements, search answers, byebyes) and answering HTTP.
enum class VanishKind {
  kNever,
  kKill,  // connections are refused, those open are closed unanswered: as after SIGKILL
  kStop,  // connections are taken and never answered: as after SIGSTOP
};

struct DeviceConfig {
  // The configuration group the device comes from; unique within a configuration.
  std::string id;
  // The device's position among all devices of its configuration (roots and
  // embedded, depth first), from 1. It names the device's service URLs.
  int index = 0;

  std::string deviceType;  // a full URN
  std::string udn;
  std::string friendlyName;
  // Further description elements, in document order (manufacturer, modelName, ...).
  std::vector<std::pair<std::string, std::string>> infoElements;
  std::string dlnaDoc;  // the dlna:X_DLNADOC text; empty: no such element

  // Services listed before the ConnectionManager, each as a full URN. They have a
  // description but answer no action.
  std::vector<std::string> otherServices;
  int connectionManagerVersion = 1;  // 0: the device has no ConnectionManager
  std::string source;
  std::string sink;
  FaultKind fault = FaultKind::kNone;
  int faultCode = 0;  // the UPnP errorCode or the HTTP status
  std::string faultDescription;
  int delayMs = 0;  // every GetProtocolInfo answer waits this long
  AnswerKind answer = AnswerKind::kNormal;
  long long answerBytes = 0;
  std::string answerRedirect;

  // Root devices only: the address to serve on (empty: the next free one of the
  // address plan) and the HTTP port (0: any).
  std::string address;
  int port = 0;

  // Hostile modes. The description as it is served: the root's kind of answer, the
  // URLBase (roots) and the ConnectionManager's controlURL written as they stand
  // (empty: none, and the usual one).
  DescriptionKind description = DescriptionKind::kNormal;
  int descriptionStatus = 0;
  int descriptionBytes = 0;
  std::string descriptionFile;
  std::string descriptionRedirect;
  std::string urlBase;
  std::string controlUrl;
  // Roots: the LOCATION announced and answered instead of the description URL, as it
  // stands (empty: the device's own).
  std::string location;
  // Roots: fresh root devices, copies of this one under new UDNs, announced this
  // many times a second (a flood), and one more in answer to each M-SEARCH.
  int newUdnsPerSecond = 0;
  bool answersWithNewUdn = false;
  // Roots: the fresh devices come from this many made-up senders in turn, consecutive
  // addresses from `madeUpFrom` (0: all from the root's own address). Each names a
  // LOCATION on its sender's address, where nothing answers.
  int madeUpSenders = 0;
  std::string madeUpFrom;
  // Whether those addresses are added to the interface (a connection to one is
  // refused at once) or left on none (a connection waits for ARP, then fails).
  bool madeUpAssigned = true;
  // Roots: how the device vanishes on SIGHUP (and comes back on the next one).
  VanishKind vanish = VanishKind::kNever;

  std::vector<DeviceConfig> embedded;
};

#endif  // TEVDS_TESTS_SIM_DEVICECONFIG_H_
