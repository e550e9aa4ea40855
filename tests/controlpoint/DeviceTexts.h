// DeviceTexts: description documents and SOAP answers for the tests' scripted
// devices (ScriptedHttpServer).
#ifndef TEVDS_TESTS_CONTROLPOINT_DEVICETEXTS_H_
#define TEVDS_TESTS_CONTROLPOINT_DEVICETEXTS_H_

#include <string>
#include <vector>

class DeviceTexts {
 public:
  struct Device {
    std::string type = "urn:schemas-upnp-org:device:MediaServer:1";
    std::string udn;
    std::string friendlyName;
    std::string modelName;
    std::string dlnaDoc;  // empty: no dlna:X_DLNADOC
    // Service types listed before the ConnectionManager.
    std::vector<std::string> otherServices;
    // Control URL of its ConnectionManager; empty: no ConnectionManager.
    std::string controlUrl;
    std::vector<Device> embedded;
  };

  // A root description of `root`, with URLBase when `urlBase` is not empty.
  static std::string Description(const Device& root, const std::string& urlBase = "");
  // A GetProtocolInfo answer; an argument whose text is null-like ("\x01") is left out.
  static std::string ProtocolInfoAnswer(const std::string& source, const std::string& sink);
  static constexpr const char* kOmitted = "\x01";
  // The body of a SOAP fault with `code`.
  static std::string Fault(int code, const std::string& description);
};

#endif  // TEVDS_TESTS_CONTROLPOINT_DEVICETEXTS_H_
