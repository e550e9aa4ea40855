/*
 * Builds the text of a SOAP call whose action element is empty: the envelope and the SOAPACTION
 * value. Sendable is the gate to ask first, because Action joins its inputs as they are, while
 * Body escapes what it inserts.
 */
#include "components/controlpoint/SoapRequest.h"

#include <glib.h>

namespace {

std::string Escaped(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  // The string takes its own copy, since GLib's buffer has to go back through g_free.
  std::string result = escaped;
  g_free(escaped);
  return result;
}

}  // namespace

bool SoapRequest::Sendable(const std::string& serviceType, const std::string& action) {
  if (serviceType.empty() || action.empty()) return false;
  for (char character : serviceType) {
    // Bytes from 0x80 up fail either way: negative where char is signed, above 0x7E where it is
    // not.
    if (character < 0x20 || character > 0x7E || character == '"') return false;
  }
  if (!g_ascii_isalpha(action[0]) && action[0] != '_') return false;
  for (char character : action) {
    if (!g_ascii_isalnum(character) && character != '_' && character != '-' && character != '.') {
      return false;
    }
  }
  return true;
}

std::string SoapRequest::Body(const std::string& serviceType, const std::string& action) {
  const std::string name = Escaped(action);
  return "<?xml version=\"1.0\"?>"
         "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
         "<u:" +
         name + " xmlns:u=\"" + Escaped(serviceType) + "\"></u:" + name + "></s:Body></s:Envelope>";
}

std::string SoapRequest::Action(const std::string& serviceType, const std::string& action) {
  return "\"" + serviceType + "#" + action + "\"";
}
