// SimulatedDevice: one device for DeviceSimulator to publish, with its embedded
// devices. Each field maps to the key of the same name of tevds-devsim's
// configuration (see `tevds-devsim --help`); empty texts and zeros leave the
// simulator's defaults.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_SIMULATEDDEVICE_H_
#define TEVDS_TESTS_SUPPORT_PEERS_SIMULATEDDEVICE_H_

#include <string>
#include <utility>
#include <vector>

struct SimulatedDevice {
  std::string type = "MediaServer:1";  // "MediaRenderer:2", "InternetGatewayDevice:1", a URN
  std::string udn;                     // empty: a random uuid: (roots: see RootUdns)
  std::string friendlyName;
  std::string manufacturer;
  std::string modelName;
  std::string dlnaDoc;  // a dlna:X_DLNADOC element with this text
  // Further description keys: modelNumber, modelDescription, serialNumber, ...
  std::vector<std::pair<std::string, std::string>> info;

  std::vector<std::string> services;  // listed before the ConnectionManager
  std::string cm = "1";               // "1", "2" or "none"
  std::string source;                 // the texts GetProtocolInfo returns
  std::string sink;
  // "none", "soap:CODE", "soap:CODE:DESCRIPTION", "http:STATUS" (300-599) or
  // "garbage" (HTTP 200 with a body that is not SOAP).
  std::string fault = "none";
  int delayMs = 0;  // every GetProtocolInfo answer waits this long

  std::string address;  // root devices only: the address to serve on
  int port = 0;         // root devices only: the HTTP port

  // Hostile modes (see tevds-devsim --help).
  int entries = 0;         // generated Source entries after `source`
  std::string controlUrl;  // the ConnectionManager's controlURL as it stands
  std::string urlBase;     // roots: a URLBase as it stands
  // Roots: "normal", "status:CODE:BYTES", "endless", "tarpit", "file:PATH" or
  // "redirect:URL".
  std::string description;
  // How GetProtocolInfo is answered: "normal", "endless", "large:BYTES", "gzip:BYTES",
  // "drip" or "redirect:URL".
  std::string answer;
  std::string location;      // roots: the LOCATION announced instead of its own
  int newUdnsPerSecond = 0;  // roots: fresh copies announced per second
  bool answersWithNewUdn = false;
  int madeUpSenders = 0;       // roots: the fresh copies come from this many made-up senders,
  std::string madeUpFrom;      // addresses from this one on,
  bool madeUpAssigned = true;  // added to the interface, or left on none (connects hang)
  // Roots: "kill" or "stop": how the device vanishes on DeviceSimulator::Vanish.
  std::string vanish;

  std::vector<SimulatedDevice> embedded;
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_SIMULATEDDEVICE_H_
