#include "tests/sim/DescriptionServer.h"

#include <string>

#include "tests/sim/DescriptionWriter.h"

namespace {

// What a body without end repeats: a comment keeps it well-formed XML for as long as
// anyone reads it.
const std::string& EndlessChunk() {
  static const std::string* chunk =
      new std::string("<!--" + std::string(64 * 1024 - 7, '-') + "->");
  return *chunk;
}

constexpr guint kTarpitIntervalMs = 1000;

}  // namespace

struct DescriptionServer::Stream {
  SoupServerMessage* message;
  bool tarpit;
  guint timer = 0;
};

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
  }
}

void DescriptionServer::StartStream(SoupServerMessage* message, bool tarpit) {
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_message_headers_set_content_type(headers, "text/xml", nullptr);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  soup_message_body_set_accumulate(body, FALSE);
  auto* stream = new Stream{message, tarpit};
  g_object_ref(message);
  g_signal_connect(message, "wrote-chunk", G_CALLBACK(OnWroteChunk), stream);
  g_signal_connect(message, "finished", G_CALLBACK(OnFinished), stream);
  const char* first = tarpit ? "<" : nullptr;
  if (first != nullptr) {
    soup_message_body_append(body, SOUP_MEMORY_STATIC, first, 1);
  } else {
    soup_message_body_append(body, SOUP_MEMORY_STATIC, EndlessChunk().data(),
                             EndlessChunk().size());
  }
}

void DescriptionServer::OnWroteChunk(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  if (!stream->tarpit) {
    soup_message_body_append(body, SOUP_MEMORY_STATIC, EndlessChunk().data(),
                             EndlessChunk().size());
    return;
  }
  soup_server_message_pause(message);
  stream->timer = g_timeout_add(kTarpitIntervalMs, OnTarpitTick, stream);
}

gboolean DescriptionServer::OnTarpitTick(gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  stream->timer = 0;
  soup_message_body_append(soup_server_message_get_response_body(stream->message),
                           SOUP_MEMORY_STATIC, " ", 1);
  soup_server_message_unpause(stream->message);
  return G_SOURCE_REMOVE;
}

void DescriptionServer::OnFinished(SoupServerMessage* message, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  if (stream->timer != 0) g_source_remove(stream->timer);
  g_signal_handlers_disconnect_by_data(message, stream);
  g_object_unref(message);
  delete stream;
}
