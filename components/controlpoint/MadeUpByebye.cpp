#include "components/controlpoint/MadeUpByebye.h"

#include "components/controlpoint/SsdpMessageKind.h"

void MadeUpByebye::Hand(GUPnPContext* context, const std::string& target, const std::string& usn) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  soup_message_headers_append(headers, "NT", target.c_str());
  soup_message_headers_append(headers, "NTS", "ssdp:byebye");
  soup_message_headers_append(headers, "USN", usn.c_str());
  g_signal_emit_by_name(context, "message-received", "0.0.0.0", 0u, SsdpAnnouncement, headers);
  soup_message_headers_unref(headers);
}
