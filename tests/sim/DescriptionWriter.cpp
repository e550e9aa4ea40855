/*
 * Builds the XML description of a UPnP device tree in memory and writes it to a folder together
 * with one service description file per service. Text opens the document and WriteDevice recurses
 * through the embedded devices, while WriteServices walks the same tree to produce the files. Both
 * walks take their names from CmName and OtherName, which is what keeps each SCPDURL pointing at a
 * file that exists. No state is kept between calls. WriteServed replaces the description alone, so
 * the service files must come from an earlier Write of the same root into the same folder.
 */
#include "tests/sim/DescriptionWriter.h"

#include <glib.h>

#include <fstream>
#include <sstream>

const char DescriptionWriter::kDescriptionFile[] = "description.xml";

namespace {

// The escaped copy is allocated by GLib and freed on return, after the returned string has been
// built from it. The length -1 means text runs to its first NUL byte.
std::string Escape(const std::string& text) {
  g_autofree gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  return escaped;
}

// Only the text is escaped. The name goes into both tags as it stands, so callers must pass a
// valid XML name, including those in infoElements.
std::string Element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + Escape(text) + "</" + name + ">";
}

std::string CmName(const DeviceConfig& device) { return "cm-" + std::to_string(device.index); }

// The position counts from 0 but the name from 1: device index 3, position 0 gives "svc-3-1". The
// device index keeps names apart when several devices write into one folder.
std::string OtherName(const DeviceConfig& device, size_t position) {
  return "svc-" + std::to_string(device.index) + "-" + std::to_string(position + 1);
}

// The serviceId of a service type: its name between "service:" and the version.
std::string ServiceId(const std::string& type) {
  // For "urn:schemas-upnp-org:service:ConnectionManager:1", start lands just past the nine
  // characters of ":service:" and end on the last colon, leaving "ConnectionManager".
  size_t start = type.find(":service:");
  start = start == std::string::npos ? 0 : start + 9;
  size_t end = type.rfind(':');
  // When the version is absent, as in "urn:x:service:Foo", the last colon is the one that closes
  // ":service:", so end falls before start and the whole type serves as the name.
  std::string name = end > start ? type.substr(start, end - start) : type;
  return "urn:upnp-org:serviceId:" + name;
}

// The name "cm-2" yields "/cm-2.xml", "/cm-2/control" and "/cm-2/event". A non-empty controlUrl
// replaces only the control path, and is still XML-escaped.
std::string ServiceElement(const std::string& type, const std::string& name,
                           const std::string& controlUrl = "") {
  return "<service>" + Element("serviceType", type) + Element("serviceId", ServiceId(type)) +
         Element("SCPDURL", "/" + name + ".xml") +
         Element("controlURL", controlUrl.empty() ? "/" + name + "/control" : controlUrl) +
         Element("eventSubURL", "/" + name + "/event") + "</service>\n";
}

// `served`: the hostile texts of the configuration (control URLs) are written.
void WriteDevice(const DeviceConfig& device, bool served, std::ostringstream* out) {
  *out << "<device>\n"
       << Element("deviceType", device.deviceType) << "\n"
       << Element("friendlyName", device.friendlyName) << "\n";
  for (const auto& [name, text] : device.infoElements) *out << Element(name, text) << "\n";
  *out << Element("UDN", device.udn) << "\n";
  // The dlna prefix is valid only because Text declares its namespace on the root element.
  if (!device.dlnaDoc.empty()) *out << Element("dlna:X_DLNADOC", device.dlnaDoc) << "\n";
  // Without this test, a device that has no services would get an empty serviceList element.
  if (!device.otherServices.empty() || device.connectionManagerVersion != 0) {
    *out << "<serviceList>\n";
    for (size_t i = 0; i < device.otherServices.size(); ++i)
      *out << ServiceElement(device.otherServices[i], OtherName(device, i));
    if (device.connectionManagerVersion != 0)
      *out << ServiceElement(DescriptionWriter::ConnectionManagerType(device), CmName(device),
                             served ? device.controlUrl : "");
    *out << "</serviceList>\n";
  }
  if (!device.embedded.empty()) {
    *out << "<deviceList>\n";
    for (const DeviceConfig& child : device.embedded) WriteDevice(child, served, out);
    *out << "</deviceList>\n";
  }
  *out << "</device>\n";
}

// Leaves the scpd element open. Each of the two bodies below closes it, so a complete file is this
// head followed by exactly one body.
const char kScpdHead[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">\n"
    "<specVersion><major>1</major><minor>0</minor></specVersion>\n";

const char kConnectionManagerScpd[] =
    "<actionList><action><name>GetProtocolInfo</name><argumentList>\n"
    "<argument><name>Source</name><direction>out</direction>"
    "<relatedStateVariable>SourceProtocolInfo</relatedStateVariable></argument>\n"
    "<argument><name>Sink</name><direction>out</direction>"
    "<relatedStateVariable>SinkProtocolInfo</relatedStateVariable></argument>\n"
    "</argumentList></action></actionList>\n"
    "<serviceStateTable>\n"
    "<stateVariable sendEvents=\"no\"><name>SourceProtocolInfo</name>"
    "<dataType>string</dataType></stateVariable>\n"
    "<stateVariable sendEvents=\"no\"><name>SinkProtocolInfo</name>"
    "<dataType>string</dataType></stateVariable>\n"
    "</serviceStateTable>\n</scpd>\n";

// Services other than the ConnectionManager answer nothing; a state variable keeps
// their description valid.
const char kOtherScpd[] =
    "<actionList/>\n<serviceStateTable>\n"
    "<stateVariable sendEvents=\"no\"><name>Unused</name><dataType>string</dataType>"
    "</stateVariable>\n</serviceStateTable>\n</scpd>\n";

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing flushes the buffer, so the test below also catches a write that fails only at that
  // point, such as on a full disk. A failed open shows up there too, because the stream stays in
  // its failed state.
  file.close();
  if (!file) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Stops at the first file that fails and leaves those already written. Embedded devices write into
// the same flat folder as their parent.
bool WriteServices(const DeviceConfig& device, const std::string& folder, std::string* error) {
  for (size_t i = 0; i < device.otherServices.size(); ++i) {
    std::string path = folder + "/" + OtherName(device, i) + ".xml";
    if (!WriteFile(path, std::string(kScpdHead) + kOtherScpd, error)) return false;
  }
  if (device.connectionManagerVersion != 0) {
    std::string path = folder + "/" + CmName(device) + ".xml";
    if (!WriteFile(path, std::string(kScpdHead) + kConnectionManagerScpd, error)) return false;
  }
  for (const DeviceConfig& child : device.embedded) {
    if (!WriteServices(child, folder, error)) return false;
  }
  return true;
}

}  // namespace

std::string DescriptionWriter::ConnectionManagerType(const DeviceConfig& device) {
  return "urn:schemas-upnp-org:service:ConnectionManager:" +
         std::to_string(device.connectionManagerVersion);
}

// Must stay equal to the default control path in ServiceElement. A configured controlUrl does not
// change this result.
std::string DescriptionWriter::ConnectionManagerControlPath(const DeviceConfig& device) {
  return "/" + CmName(device) + "/control";
}

bool DescriptionWriter::Write(const DeviceConfig& root, const std::string& folder,
                              std::string* error) {
  return Write(root, folder, kDescriptionFile, error);
}

bool DescriptionWriter::Write(const DeviceConfig& root, const std::string& folder,
                              const std::string& descriptionFile, std::string* error) {
  // The description goes first, and a failure there skips the service files.
  return WriteFile(folder + "/" + descriptionFile, Text(root, false), error) &&
         WriteServices(root, folder, error);
}

bool DescriptionWriter::WriteServed(const DeviceConfig& root, const std::string& folder,
                                    const std::string& descriptionFile, std::string* error) {
  return WriteFile(folder + "/" + descriptionFile, Text(root, true), error);
}

std::string DescriptionWriter::Text(const DeviceConfig& root, bool served) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<root xmlns=\"urn:schemas-upnp-org:device-1-0\" "
      << "xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">\n"
      << "<specVersion><major>1</major><minor>0</minor></specVersion>\n";
  // URLBase belongs before the device element, and an empty setting writes no element at all.
  if (served && !root.urlBase.empty()) out << Element("URLBase", root.urlBase) << "\n";
  WriteDevice(root, served, &out);
  out << "</root>\n";
  return out.str();
}
