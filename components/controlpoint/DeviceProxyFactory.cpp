#include "components/controlpoint/DeviceProxyFactory.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <string.h>

#include <string>

#include "components/controlpoint/DescriptionMend.h"
#include "components/controlpoint/DeviceErrors.h"
#include "components/controlpoint/DeviceUrl.h"

namespace {

xmlNode* ChildElement(xmlNode* parent, const char* name) {
  for (xmlNode* child = parent != nullptr ? parent->children : nullptr; child != nullptr;
       child = child->next) {
    if (child->type == XML_ELEMENT_NODE &&
        strcmp(reinterpret_cast<const char*>(child->name), name) == 0) {
      return child;
    }
  }
  return nullptr;
}

std::string ElementText(xmlNode* element) {
  if (element == nullptr) return std::string();
  xmlChar* content = xmlNodeGetContent(element);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  // Descriptions are often indented inside their elements.
  size_t first = text.find_first_not_of(" \t\r\n");
  size_t last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// URLBase when the description names one, else the description's own URL. A URLBase
// that is not usable on `context` (see DeviceUrl) makes the description unusable:
// every relative URL of the device would resolve against it.
GUri* UrlBase(xmlNode* root, const char* location, GUPnPContext* context, CpError* error) {
  std::string base = ElementText(ChildElement(root, "URLBase"));
  if (base.empty()) return g_uri_parse(location, G_URI_FLAGS_NONE, nullptr);
  switch (DeviceUrl::Check(base, context)) {
    case DeviceUrl::Verdict::Usable:
      return g_uri_parse(base.c_str(), G_URI_FLAGS_NONE, nullptr);
    case DeviceUrl::Verdict::Malformed:
      *error = DeviceErrors::BadResponse("the description's URLBase is not a usable http URL");
      return nullptr;
    case DeviceUrl::Verdict::OffNetwork:
      break;
  }
  *error = DeviceErrors::Unreachable("the description's URLBase is off the network");
  return nullptr;
}

}  // namespace

GObjectRef<GUPnPDeviceProxy> DeviceProxyFactory::FromDescription(GUPnPContext* context,
                                                                 const char* location,
                                                                 const char* body, size_t length,
                                                                 CpError* error) {
  std::string mended;
  if (DescriptionMend::Mend(body, length, &mended)) {
    body = mended.data();
    length = mended.size();
  }
  // The document lives as long as its device is known: without a dictionary of its
  // own (some 4 KiB, most of what a small description costs), without the blank
  // text between its elements and with short texts kept in their nodes, a thousand
  // devices take half the memory.
  xmlDoc* document = xmlReadMemory(body, static_cast<int>(length), location, nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                       XML_PARSE_NODICT | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS);
  if (document == nullptr) {
    *error = DeviceErrors::BadResponse("the description is not XML");
    return GObjectRef<GUPnPDeviceProxy>();
  }
  // The wrapper owns the xmlDoc from here on.
  GUPnPXMLDoc* wrapper = gupnp_xml_doc_new(document);
  xmlNode* root = xmlDocGetRootElement(document);
  xmlNode* device = nullptr;
  if (root != nullptr && strcmp(reinterpret_cast<const char*>(root->name), "root") == 0) {
    device = ChildElement(root, "device");
  }
  std::string udn = ElementText(ChildElement(device, "UDN"));
  if (device == nullptr || udn.empty()) {
    g_object_unref(wrapper);
    *error = DeviceErrors::BadResponse("the description has no device with a UDN");
    return GObjectRef<GUPnPDeviceProxy>();
  }
  GUri* base = UrlBase(root, location, context, error);
  if (base == nullptr) {
    g_object_unref(wrapper);
    if (SUCCEEDED(error->code)) *error = DeviceErrors::BadResponse("the location does not parse");
    return GObjectRef<GUPnPDeviceProxy>();
  }
  auto proxy = GObjectRef<GUPnPDeviceProxy>::Adopt(GUPNP_DEVICE_PROXY(g_object_new(
      GUPNP_TYPE_DEVICE_PROXY, "resource-factory", gupnp_resource_factory_get_default(), "context",
      context, "location", location, "udn", udn.c_str(), "url-base", base, "document", wrapper,
      "element", device, nullptr)));
  g_uri_unref(base);
  g_object_unref(wrapper);
  return proxy;
}
