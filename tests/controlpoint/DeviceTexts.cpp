/*
 * Builds UPnP description documents and SOAP answers as strings, by plain concatenation.
 * Description writes the root element and leaves the device tree to WriteDevice, which calls
 * itself for embedded devices; ProtocolInfoAnswer and Fault put their content into the shared
 * Envelope. Texts go in unescaped, so one with "&" or "<" must arrive escaped already.
 */
#include "tests/controlpoint/DeviceTexts.h"

#include <sstream>

namespace {

// Appends one device element and, depth first, those of its embedded devices. Optional parts are
// left out altogether when their field is empty, rather than written as empty elements.
void WriteDevice(std::ostringstream& xml, const DeviceTexts::Device& device) {
  xml << "<device>"
      << "<deviceType>" << device.type << "</deviceType>"
      << "<friendlyName>" << device.friendlyName << "</friendlyName>"
      << "<manufacturer>tevds tests</manufacturer>"
      << "<modelName>" << device.modelName << "</modelName>";
  if (!device.dlnaDoc.empty()) {
    xml << "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">" << device.dlnaDoc
        << "</dlna:X_DLNADOC>";
  }
  xml << "<UDN>" << device.udn << "</UDN>";
  // Without a control URL and other services there is no serviceList element at all, not an empty
  // one.
  if (!device.controlUrl.empty() || !device.otherServices.empty()) {
    xml << "<serviceList>";
    // These come first, so the ConnectionManager's place in the list equals otherServices.size():
    // 0 with none, 2 with two. They share one serviceId and the same URLs; only the type tells
    // them apart.
    for (const std::string& type : device.otherServices) {
      xml << "<service><serviceType>" << type << "</serviceType>"
          << "<serviceId>urn:upnp-org:serviceId:other</serviceId>"
          << "<SCPDURL>/other.xml</SCPDURL><controlURL>/other</controlURL>"
          << "<eventSubURL>/other/event</eventSubURL></service>";
    }
    if (!device.controlUrl.empty()) {
      xml << "<service>"
          << "<serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType>"
          << "<serviceId>urn:upnp-org:serviceId:ConnectionManager</serviceId>"
          << "<SCPDURL>/cm.xml</SCPDURL>"
          << "<controlURL>" << device.controlUrl << "</controlURL>"
          << "<eventSubURL>/event</eventSubURL>"
          << "</service>";
    }
    xml << "</serviceList>";
  }
  if (!device.embedded.empty()) {
    xml << "<deviceList>";
    for (const DeviceTexts::Device& child : device.embedded) WriteDevice(xml, child);
    xml << "</deviceList>";
  }
  xml << "</device>";
}

std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?>"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
         body + "</s:Body></s:Envelope>";
}

}  // namespace

std::string DeviceTexts::Description(const Device& root, const std::string& urlBase) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n"
      << "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
      << "<specVersion><major>1</major><minor>0</minor></specVersion>";
  if (!urlBase.empty()) xml << "<URLBase>" << urlBase << "</URLBase>";
  WriteDevice(xml, root);
  xml << "</root>\n";
  return xml.str();
}

// Either argument can be missing on its own. An empty text is not a missing one: it gives
// "<Source></Source>".
std::string DeviceTexts::ProtocolInfoAnswer(const std::string& source, const std::string& sink) {
  std::string arguments;
  // Compares the characters, not the pointers, since one side is a std::string.
  if (source != kOmitted) arguments += "<Source>" + source + "</Source>";
  if (sink != kOmitted) arguments += "<Sink>" + sink + "</Sink>";
  return Envelope(
      "<u:GetProtocolInfoResponse "
      "xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\">" +
      arguments + "</u:GetProtocolInfoResponse>");
}

// The UPnP code, such as 401, travels in errorCode inside the detail; the faultcode and
// faultstring are the same for each code.
std::string DeviceTexts::Fault(int code, const std::string& description) {
  return Envelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
      "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
      std::to_string(code) + "</errorCode><errorDescription>" + description +
      "</errorDescription></UPnPError></detail></s:Fault>");
}
