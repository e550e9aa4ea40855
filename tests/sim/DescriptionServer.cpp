#include "tests/sim/DescriptionServer.h"

#include <memory>
#include <string>

#include "tests/sim/BodyStream.h"
#include "tests/sim/DescriptionWriter.h"

namespace {

// What a body without end repeats: a comment keeps it well-formed XML for as long as
// anyone reads it.
const std::string& EndlessChunk() {
  // Never freed: the chunks are appended as static memory, which libsoup uses without copying, so
  // the text must outlive every message.
  static const std::string* chunk =
      new std::string("<!--" + std::string(64 * 1024 - 7, '-') + "->");
  return *chunk;
}

constexpr guint kTarpitIntervalMs = 1000;

}  // namespace

void DescriptionServer::Answer(SoupServerMessage* message, const DeviceConfig& device) {
  switch (device.description) {
    case DescriptionKind::kNormal: {
      const std::string text = DescriptionWriter::Text(device, true);
      soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(message, "text/xml; charset=\"utf-8\"", SOUP_MEMORY_COPY,
                                       text.data(), text.size());
      return;
    }
    case DescriptionKind::kStatus: {
      const std::string body(static_cast<size_t>(device.descriptionBytes), 'x');
      soup_server_message_set_status(message, static_cast<guint>(device.descriptionStatus),
                                     nullptr);
      soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(),
                                       body.size());
      return;
    }
    case DescriptionKind::kFile: {
      gchar* text = nullptr;
      gsize size = 0;
      if (!g_file_get_contents(device.descriptionFile.c_str(), &text, &size, nullptr)) {
        soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
        return;
      }
      soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(message, "text/xml", SOUP_MEMORY_TAKE, text, size);
      return;
    }
    case DescriptionKind::kEndless:
      StartStream(message, false);
      return;
    case DescriptionKind::kTarpit:
      StartStream(message, true);
      return;
    case DescriptionKind::kRedirect:
      soup_server_message_set_redirect(message, SOUP_STATUS_FOUND,
                                       device.descriptionRedirect.c_str());
      return;
  }
}

void DescriptionServer::StartStream(SoupServerMessage* message, bool tarpit) {
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_headers_set_content_type(headers, "text/xml", nullptr);
  if (tarpit) {
    auto first = std::make_shared<bool>(true);
    BodyStream::Start(
        message,
        [first](std::string* piece) {
          *piece = *first ? "<" : " ";
          *first = false;
          return true;
        },
        kTarpitIntervalMs);
    return;
  }
  BodyStream::Start(
      message,
      [](std::string* piece) {
        *piece = EndlessChunk();
        return true;
      },
      0);
}
